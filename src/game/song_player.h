// The built-in songs and the background player that feeds them line by line during a game.
#pragma once

#include <cstdint>
#include <string>

namespace game {

constexpr int kMaxSongLines = 50;  // slots 1..50 of a song, the end marker included
constexpr const char* kSongEndMarker = "MUSIKENDE";

// Line texts by line 0..50 and song 0..3 (line 0 and song 0 stay empty), and the line counts.
struct SongTableData {
  std::string line[kMaxSongLines + 1][4];
  int16_t count[4] = {0, 0, 0, 0};
};
extern SongTableData SongTable;

// Once per game, right before its first pass: reads the table on the first pass of the run,
// draws a song, queues its first line unless the game's music is off, and switches the
// low-queue event On with NextSongLine as its handler.
void StartGameMusic();

// Reads songs 1..3 from the built-in data, each up to and including its end marker; the first
// game of a run does it (a program that starts with a later game calls it itself).
void ReadSongTable();
// The low-queue handler: queues the next line, or a whole-note rest and the first line of a
// different song at a song's end.
void NextSongLine();
// "m"/"s": Suspended while notes are waiting, else On.
void ToggleMusic();
// A digit key: 1..3 choose that song from its first line at the next line change.
void SelectSong(int digit);

}  // namespace game
