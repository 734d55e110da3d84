// The shared table's service end to end, against SQLite and a throwaway PostgreSQL: games
// recorded on the bench, refusals, parallel submissions, the rate limit, the page, downloads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "replay/recording.h"
#include "scores/scores_support.h"
#include "scores/service.h"

namespace {

using nlohmann::json;
using scores_support::Game;
using scores_support::RecordedGames;
using scores_support::RunProgram;
using scores_support::Service;

enum class Database { Sqlite, Postgres };

class ScoresService : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    dir_ = scores_support::TempDir("scores");
    ASSERT_FALSE(dir_.empty());
    if (GetParam() == Database::Sqlite) {
      database_ = dir_ + "/scores.db";
    } else {
      std::string why;
      scores_support::PostgresCluster* cluster = scores_support::PostgresCluster::Get(&why);
      if (!cluster) GTEST_SKIP() << "no PostgreSQL here: " << why;
      database_ = cluster->NewDatabase();
      ASSERT_FALSE(database_.empty());
    }
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::unique_ptr<Service> Start(const std::vector<std::string>& extra = {"--rate", "0"}) {
    auto service = std::make_unique<Service>(database_, extra);
    EXPECT_TRUE(service->ok()) << "the service did not start on " << database_;
    return service;
  }

  static httplib::Result Submit(const Service& service, const std::string& recording) {
    httplib::Client client(service.url());
    client.set_read_timeout(60);
    return client.Post("/api/games", recording, "text/plain");
  }

  static json Table(const Service& service, const std::string& query = "") {
    httplib::Client client(service.url());
    const auto res = client.Get(("/api/table" + query).c_str());
    if (!res || res->status != 200) return json();
    return json::parse(res->body, nullptr, false);
  }

  const std::vector<Game>& Games() {
    const std::vector<Game>& games = RecordedGames();
    EXPECT_EQ(games.size(), 4u) << "the bench's games were not recorded";
    return games;
  }

  std::string dir_;
  std::string database_;
};

TEST_P(ScoresService, AGameOfTheBenchIsStoredWithItsReplayedScore) {
  auto service = Start();
  const scores_support::ProgramRun bench =
      RunProgram({VORKAT_BINARY, "--headless", "--share", service->url()},
                 scores_support::GamesScript({7}, 25, "ANNA"), 120, dir_);
  ASSERT_EQ(bench.status, 0) << bench.err;
  const std::vector<int> points = scores_support::PointsOfGames(bench.out);
  ASSERT_EQ(points.size(), 1u);
  ASSERT_GT(points[0], 0);
  // One line says what the server answered.
  EXPECT_NE(bench.err.find("vorkat: --share: stored as game 1, rank 1 with " +
                           std::to_string(points[0]) + " points"),
            std::string::npos)
      << bench.err;
  const json table = Table(*service);
  ASSERT_EQ(table["entries"].size(), 1u);
  const json& entry = table["entries"][0];
  EXPECT_EQ(entry["points"], points[0]);
  EXPECT_EQ(entry["name"], "ANNA");
  EXPECT_EQ(entry["options"], "1111");
  EXPECT_EQ(entry["rank"], 1);
}

// A key typed ahead (here with the name's Enter) ends the table as soon as it is drawn: the
// program draws it after its last backend call, and the game's recording ends after that.
TEST_P(ScoresService, AGameWhoseTableAKeyTypedAheadEndsAtOnceIsStored) {
  auto service = Start();
  std::string script = scores_support::GamesScript({7}, 25, "");
  const std::string name_end = "key Enter\nrun 3\nkey x\nrun 1\n";
  ASSERT_NE(script.find(name_end), std::string::npos);
  script.replace(script.find(name_end), name_end.size(), "key A\nkey Enter\nkey x\nrun 3\n");
  const scores_support::ProgramRun bench =
      RunProgram({VORKAT_BINARY, "--headless", "--share", service->url()}, script, 120, dir_);
  ASSERT_EQ(bench.status, 0) << bench.err;
  const std::vector<int> points = scores_support::PointsOfGames(bench.out);
  ASSERT_EQ(points.size(), 1u);
  ASSERT_GT(points[0], 0);
  EXPECT_NE(bench.err.find("vorkat: --share: stored as game 1, rank 1 with "), std::string::npos)
      << bench.err;
  const json table = Table(*service);
  ASSERT_EQ(table["entries"].size(), 1u);
  EXPECT_EQ(table["entries"][0]["name"], "A");
}

// Each edit of a stored game's recording, and what the service answers.
struct Refusal {
  const char* what;
  int status;
  const char* error;
  std::string (*edit)(const std::string& recording);
};

platform::Recording Parse(const std::string& bytes) {
  auto rec = platform::ParseRecording(bytes, nullptr);
  EXPECT_TRUE(rec.has_value());
  return rec.value_or(platform::Recording{});
}

const Refusal kRefusals[] = {
    {"a claim of more points, checksums made good", 422, "diverging",
     [](const std::string& bytes) {
       platform::Recording rec = Parse(bytes);
       rec.result[0] = std::to_string(std::stol(rec.result[0]) + 100);
       return platform::FormatRecording(rec);
     }},
    {"another key, checksums made good", 422, "diverging",
     [](const std::string& bytes) {
       platform::Recording rec = Parse(bytes);
       for (std::string& key : rec.keys)
         if (key == "0") key = std::string("\0K", 2);  // a drop becomes a step left
       return platform::FormatRecording(rec);
     }},
    {"another name, checksums made good", 422, "diverging",
     [](const std::string& bytes) {
       platform::Recording rec = Parse(bytes);
       rec.result[5] = ":4b494e47";  // KING
       return platform::FormatRecording(rec);
     }},
    {"a damaged byte", 400, "damaged",
     [](const std::string& bytes) {
       std::string damaged = bytes;
       damaged[damaged.size() / 2] ^= 1;
       return damaged;
     }},
    {"a whole run rather than one game", 400, "damaged",
     [](const std::string& bytes) {
       platform::Recording rec = Parse(bytes);
       rec.game.clear();
       rec.result.clear();
       return platform::FormatRecording(rec);
     }},
    {"larger than 256 KiB", 413, "too large",
     [](const std::string& bytes) { return bytes + std::string(256 * 1024, 'e'); }},
};

TEST_P(ScoresService, RefusesEditedDivergingDamagedAndOversizedGames) {
  auto service = Start();
  const Game& game = Games().at(0);
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    const auto res = Submit(*service, refusal.edit(game.recording));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, refusal.status) << res->body;
    const json answer = json::parse(res->body, nullptr, false);
    EXPECT_EQ(answer.value("error", ""), refusal.error) << res->body;
    EXPECT_FALSE(answer.value("detail", "").empty());
  }
  EXPECT_TRUE(Table(*service)["entries"].empty());
  // The game itself is still welcome.
  const auto res = Submit(*service, game.recording);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201) << res->body;
  EXPECT_EQ(json::parse(res->body)["points"], game.points);
}

TEST_P(ScoresService, ParallelSubmissionsAllLandOnce) {
  auto service = Start({"--rate", "0", "--parallel", "3", "--queue", "16"});
  const std::vector<Game>& games = Games();
  constexpr int kCopies = 4;  // each game sent this often at the same time
  std::vector<std::thread> senders;
  std::vector<int> statuses(games.size() * kCopies, 0);
  std::vector<long> ids(games.size() * kCopies, 0);
  for (size_t i = 0; i < statuses.size(); ++i) {
    senders.emplace_back([&, i] {
      const auto res = Submit(*service, games[i % games.size()].recording);
      if (!res) return;
      statuses[i] = res->status;
      const json answer = json::parse(res->body, nullptr, false);
      if (answer.is_object() && answer.contains("id")) ids[i] = answer["id"].get<long>();
    });
  }
  for (std::thread& t : senders) t.join();
  for (size_t g = 0; g < games.size(); ++g) {
    int created = 0;
    for (int c = 0; c < kCopies; ++c) {
      const size_t i = g + games.size() * c;
      EXPECT_TRUE(statuses[i] == 201 || statuses[i] == 200) << statuses[i];
      created += statuses[i] == 201;
      EXPECT_EQ(ids[i], ids[g]) << "every copy answers with the one stored entry";
    }
    EXPECT_EQ(created, 1) << "game " << g;
  }
  const json table = Table(*service);
  ASSERT_EQ(table["entries"].size(), games.size());
  for (size_t r = 1; r < games.size(); ++r)
    EXPECT_GE(table["entries"][r - 1]["points"], table["entries"][r]["points"]);
}

TEST_P(ScoresService, TheRateLimitHolds) {
  auto service = Start({"--rate", "3"});
  const Game& game = Games().at(0);
  for (int i = 0; i < 3; ++i) {
    const auto res = Submit(*service, game.recording);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, i == 0 ? 201 : 200);
  }
  const auto res = Submit(*service, game.recording);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(json::parse(res->body).value("error", ""), "too many submissions");
  // Reading the table is not limited.
  EXPECT_EQ(Table(*service)["entries"].size(), 1u);
}

TEST_P(ScoresService, ThePageEscapesAHostileName) {
  // With the game's page named, each row also links to watch the game there; an address with
  // characters that mean something in HTML is escaped in the link.
  auto service = Start({"--rate", "0", "--page", "http://page.example:8000/a&b'/index.html"});
  const Game& game = Games().at(0);
  ASSERT_EQ(game.name, scores_support::kHostileName);
  const auto stored = Submit(*service, game.recording);
  ASSERT_TRUE(stored);
  const std::string id = std::to_string(json::parse(stored->body)["id"].get<long>());
  httplib::Client client(service->url());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("&lt;i&gt;A&amp;B&#39;&lt;/i&gt;"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("<i>A"), std::string::npos);
  EXPECT_NE(page->body.find("<a href=\"http://page.example:8000/a&amp;b&#39;/index.html?watch=" +
                            id + "\">watch</a>"),
            std::string::npos)
      << page->body;
  EXPECT_EQ(page->body.find("a&b'"), std::string::npos);
}

TEST_P(ScoresService, AStoredGameDownloadedReplaysToWhereItWasSubmitted) {
  auto service = Start();
  const Game& game = Games().at(1);
  const auto res = Submit(*service, game.recording);
  ASSERT_TRUE(res);
  const long id = json::parse(res->body)["id"].get<long>();
  httplib::Client client(service->url());
  const auto stored = client.Get(("/api/games/" + std::to_string(id)).c_str());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->body, game.recording);
  EXPECT_EQ(client.Get("/api/games/999")->status, 404);
  // The program plays it from the address and ends where the game ended.
  const std::string url = service->url() + "/api/games/" + std::to_string(id);
  const scores_support::ProgramRun replay =
      RunProgram({VORKAT_BINARY, "--headless", "--replay", url}, "state\nquit\n", 60, dir_);
  ASSERT_EQ(replay.status, 0) << replay.err;
  const size_t newline = replay.out.find('\n');
  EXPECT_EQ(replay.out.substr(0, newline), "{\"exit\":0}");
  const json state = json::parse(replay.out.substr(newline + 1), nullptr, false);
  EXPECT_EQ(state.value("points", -1), game.points);
}

TEST_P(ScoresService, TheTableTakesALimitAndASetOfOptions) {
  auto service = Start();
  for (const Game& game : Games()) ASSERT_TRUE(Submit(*service, game.recording));
  EXPECT_EQ(Table(*service, "?limit=2")["entries"].size(), 2u);
  EXPECT_EQ(Table(*service, "?options=1111")["entries"].size(), 4u);
  EXPECT_TRUE(Table(*service, "?options=2111")["entries"].empty());
  httplib::Client client(service->url());
  for (const char* bad : {"?limit=0", "?limit=x", "?options=11", "?options=1131"})
    EXPECT_EQ(client.Get((std::string("/api/table") + bad).c_str())->status, 400) << bad;
}

// A recording that would keep a replay busy (a call that moves the clock by 2^63-1 ns) is
// refused within the replay's time limit.
TEST_P(ScoresService, AHostileRecordingIsRefusedWithinTheReplaysTime) {
  auto service = Start({"--rate", "0", "--replay-time", "2"});
  platform::Recording rec = Parse(Games().at(0).recording);
  ASSERT_GT(rec.calls.size(), 10u);
  rec.calls[10].explicitClock = true;
  rec.calls[10].clockDelta_ns = uint64_t{INT64_MAX};
  const auto started = std::chrono::steady_clock::now();
  const auto res = Submit(*service, platform::FormatRecording(rec));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 422) << res->body;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(Table(*service)["entries"].empty());
}

// A replay that does not end is killed at its time; while it holds the one replay, a
// submission beyond the queue is refused at once. (The replaying program here only sleeps.)
TEST_P(ScoresService, AReplayIsKilledAtItsTimeAndTheQueueIsBounded) {
  const std::string sleeper = dir_ + "/sleeper";
  {
    std::ofstream script(sleeper);
    script << "#!/bin/sh\nexec sleep 30\n";
  }
  std::filesystem::permissions(sleeper, std::filesystem::perms::owner_all);
  auto service = Start(
      {"--rate", "0", "--replay-time", "1", "--parallel", "1", "--queue", "0", "--game", sleeper});
  const std::vector<Game>& games = Games();
  const auto started = std::chrono::steady_clock::now();
  int first_status = 0;
  std::string first_body;
  std::thread busy([&] {
    if (const auto res = Submit(*service, games.at(0).recording)) {
      first_status = res->status;
      first_body = res->body;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its replay is running now
  const auto refused = Submit(*service, games.at(1).recording);
  busy.join();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503) << refused->body;
  EXPECT_EQ(json::parse(refused->body).value("error", ""), "too many submissions");
  EXPECT_EQ(first_status, 422) << first_body;
  EXPECT_NE(first_body.find("did not end within its time"), std::string::npos) << first_body;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(Table(*service)["entries"].empty());
}

// The service makes its schema in an empty database, finds it again at the next start, and
// refuses a database whose schema is newer than it knows.
TEST_P(ScoresService, TheSchemaIsMadeOnceAndANewerOneIsRefused) {
  const Game& game = Games().at(2);
  {
    auto service = Start();
    ASSERT_TRUE(Submit(*service, game.recording));
  }
  {
    auto service = Start();
    const json table = Table(*service);
    ASSERT_EQ(table["entries"].size(), 1u);
    EXPECT_EQ(table["entries"][0]["points"], game.points);
  }
  const std::string bump = "UPDATE vorkat_schema SET version = 99";
  if (GetParam() == Database::Sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, bump.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  } else {
    PGconn* db = PQconnectdb(database_.c_str());
    PGresult* r = PQexec(db, bump.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK);
    PQclear(r);
    PQfinish(db);
  }
  const scores_support::ProgramRun refused = RunProgram(
      {VORKAT_SCORES_BINARY, "--port", "0", "--database", database_, "--game", VORKAT_BINARY}, "",
      30);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("schema version 99, newer than this service's"), std::string::npos)
      << refused.err;
}

INSTANTIATE_TEST_SUITE_P(Databases, ScoresService,
                         ::testing::Values(Database::Sqlite, Database::Postgres),
                         [](const ::testing::TestParamInfo<Database>& param) {
                           return param.param == Database::Sqlite ? "Sqlite" : "Postgres";
                         });

// A page elsewhere may post a game and read the answers; with --allow-origin only the pages
// named, and never with credentials.
TEST(ScoresCrossOrigin, AnyPageByDefaultOnlyTheNamedOnesWhenGiven) {
  struct Case {
    std::vector<std::string> allowed;
    std::string origin, answer;
  } cases[] = {
      {{}, "http://game.example", "*"},
      {{}, "", "*"},
      {{"http://a.example", "https://b.example:8443"},
       "https://b.example:8443",
       "https://b.example:8443"},
      {{"http://a.example"}, "http://a.example.evil", ""},
      {{"http://a.example"}, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scores::AllowedOrigin(c.allowed, c.origin), c.answer);

  const std::string dir = scores_support::TempDir("cors");
  const Game& game = RecordedGames().at(0);
  for (const bool restricted : {false, true}) {
    std::vector<std::string> extra = {"--rate", "0"};
    if (restricted) extra.insert(extra.end(), {"--allow-origin", "http://page.example:8000/"});
    Service service(dir + (restricted ? "/restricted.db" : "/open.db"), extra);
    ASSERT_TRUE(service.ok());
    httplib::Client client(service.url());
    client.set_read_timeout(60);
    const httplib::Headers from_page = {{"Origin", "http://page.example:8000"}};
    const std::string expected = restricted ? "http://page.example:8000" : "*";
    const auto posted = client.Post("/api/games", from_page, game.recording, "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(posted->get_header_value("Access-Control-Allow-Origin"), expected);
    EXPECT_FALSE(posted->has_header("Access-Control-Allow-Credentials"));
    for (const char* path : {"/api/table", "/api/games/1", "/api/games/999"}) {
      const auto got = client.Get(path, from_page);
      ASSERT_TRUE(got) << path;
      EXPECT_EQ(got->get_header_value("Access-Control-Allow-Origin"), expected) << path;
    }
    // A preflight (a page that sends another content type asks first).
    const httplib::Headers preflight = {{"Origin", "http://page.example:8000"},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type"}};
    const auto asked = client.Options("/api/games", preflight);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 204);
    EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Origin"), expected);
    EXPECT_NE(asked->get_header_value("Access-Control-Allow-Methods").find("POST"),
              std::string::npos);
    // Another page is not told it may read the answers.
    const auto other = client.Get("/api/table", {{"Origin", "http://other.example"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->has_header("Access-Control-Allow-Origin"), !restricted);
  }
  const auto bad = RunProgram({VORKAT_SCORES_BINARY, "--allow-origin", "page.example"}, "", 30);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--allow-origin"), std::string::npos) << bad.err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The game's page (--page) links each row to PAGE?watch=ID; without it the rows link only the
// recordings; an address that a link could not carry as it is is a usage error.
TEST(ScoresWatchLink, OnlyWithTheGamesPageAndOnlyToAPlainAddress) {
  scores::Entry entry;
  entry.id = 7;
  entry.rank = 1;
  entry.name = "ANNA";
  entry.options = "1111";
  const std::string plain = scores::TablePage({entry}, "");
  EXPECT_EQ(plain.find("watch"), std::string::npos) << plain;
  EXPECT_NE(plain.find("<a href=\"/api/games/7\">recording</a></td>"), std::string::npos);
  const std::string linked = scores::TablePage({entry}, "", "https://vorkat.example/play/");
  EXPECT_NE(linked.find("<a href=\"https://vorkat.example/play/?watch=7\">watch</a>"),
            std::string::npos)
      << linked;

  struct Case {
    const char* url;
    bool valid;
  } cases[] = {
      {"http://localhost:8000/", true},
      {"https://vorkat.example/play/index.html", true},
      {"http://localhost:8000", true},
      {"ftp://vorkat.example/", false},
      {"javascript:alert(1)", false},
      {"vorkat.example/", false},
      {"http://", false},
      {"http://:8000/", false},
      {"http://user:secret@vorkat.example/", false},
      {"http://vorkat.example/?watch=1", false},
      {"http://vorkat.example/#top", false},
      {"http://vorkat.example/a\"onclick=\"x", false},
      {"http://vorkat.example/<script>", false},
      {"http://vorkat.example/a b", false},
      {"http://vorkat.example/\xc3\xa4", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(scores::ValidPageAddress(c.url, &why), c.valid) << c.url;
    EXPECT_EQ(why.empty(), c.valid) << c.url;
  }
  const auto bad = RunProgram({VORKAT_SCORES_BINARY, "--page", "page.example/"}, "", 30);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--page"), std::string::npos) << bad.err;
}

// The player's side: a bad address is a usage error; a server that cannot be reached costs the
// game nothing but one line.
TEST(Share, ABadAddressIsRefusedAndADeadServerCostsOneLine) {
  const std::string dir = scores_support::TempDir("share");
  for (const char* bad : {"ftp://example.org", "http://", "localhost:8080"}) {
    const auto run = RunProgram({VORKAT_BINARY, "--headless", "--share", bad}, "quit\n", 30, dir);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--share"), std::string::npos) << run.err;
  }
  const auto both = RunProgram(
      {VORKAT_BINARY, "--headless", "--share", "http://127.0.0.1:1", "--record", "x.vkr"}, "quit\n",
      30, dir);
  EXPECT_EQ(both.status, 2);
  // Port 1 of the loopback: nothing listens there.
  const auto dead = RunProgram({VORKAT_BINARY, "--headless", "--share", "http://127.0.0.1:1"},
                               scores_support::GamesScript({3}, 10, "X"), 60, dir);
  EXPECT_EQ(dead.status, 0) << dead.err;
  EXPECT_EQ(scores_support::PointsOfGames(dead.out).size(), 1u);
  EXPECT_NE(dead.err.find("vorkat: --share: the server cannot be reached"), std::string::npos)
      << dead.err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
