// Sending finished games to a shared highscore table, and fetching a stored game, over HTTP.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace share {

// Where the games go: the table's address, http://HOST[:PORT][/PATH] (or https://). False, and
// why, for an address that is not one.
bool StartSharing(const std::string& url, std::string* why);

// Queues one game's recording; a thread of its own sends it and writes one line on standard
// error saying what the server answered. Never waits for the network.
void SendGame(std::string recording);

// Waits until every queued game has been sent (or `timeout_s` has passed).
void FinishSending(double timeout_s);

// The body of a GET of `url`, at most `max_bytes`; nullopt and why on any failure.
std::optional<std::string> Download(const std::string& url, size_t max_bytes, std::string* why);

// True for an address this module can fetch (http:// or https://).
bool IsUrl(const std::string& text);

}  // namespace share
