// The HTTP client against scripted servers on 127.0.0.1: the exact request bytes, the reading of
// replies until the server's close, failed connections, bounded waits and sizes, form posting and
// URL coding.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "online/http_client.h"
#include "platform/tcp.h"

namespace cv {
namespace {

using test::ScriptedServer;

std::string GetOnce(const std::string& reply, std::string* request = nullptr) {
  ScriptedServer server({{reply}});
  EXPECT_TRUE(server.listening());
  Thttp client;
  std::string text;
  if (client.Open("127.0.0.1", 0, server.port()) == 1) text = client.Get("/mervane/a.txt");
  client.Close();
  server.Join();
  if (request != nullptr && !server.requests().empty()) *request = server.requests().front();
  return text;
}

TEST(HttpClientTest, GetSendsTheExactRequestBytes) {
  std::string request;
  GetOnce("HTTP/1.0 200 OK\r\n\r\nbody", &request);
  EXPECT_EQ(request,
            "GET //mervane/a.txt HTTP/1.0\nHost: 127.0.0.1\nUser-Agent: OstraThttp/1.0\n\n\r\n");
}

TEST(HttpClientTest, ReadsTheReplyUntilTheServerCloses) {
  struct Case {
    std::string reply;
    std::string text;
  } cases[] = {
      {"", ""},
      {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nline1\r\nline2", "HTTP/1.0 200 OK\nA: b\n\nline1\nline2"},
      {std::string("a\rb\nc", 5), "ab\nc"},       // a CR inside a line is dropped too
      {std::string("x\0y", 3), "x\ny"},           // NUL ends a line like LF
      {"\xE9\xFF", "\xE9\xFF"},                   // bytes above 127 come back as they are
      {std::string(3000, 'q'), std::string(3000, 'q')},  // past the first line buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 40));
    EXPECT_EQ(GetOnce(c.reply), c.text);
  }
}

TEST(HttpClientTest, AReplyEndingInALineEndGivesOneOfTheTwoCloseForms) {
  // Whether the close arrives before or after the last end test decides one trailing LF.
  const std::string text = GetOnce("a\r\nb\r\n");
  EXPECT_TRUE(text == "a\nb" || text == "a\nb\n") << text;
}

TEST(HttpClientTest, FailedOpensSendNothingAndCloseTwice) {
  // A port nobody listens on: bind one, note it, let it go.
  int free_port = 0;
  {
    plat::TcpSocket probe;
    ASSERT_TRUE(probe.ListenLoopback(0));
    free_port = probe.LocalPort();
  }
  for (const std::string& host : {std::string("127.0.0.1"), std::string("")}) {
    Thttp client;
    EXPECT_EQ(client.Open(host, 0, free_port), 0) << host;
    EXPECT_EQ(client.host, "");
    EXPECT_EQ(client.stream, nullptr);
    EXPECT_EQ(client.Get("/x"), "");  // no user does this; it must not crash or send
    EXPECT_EQ(client.Close(), 0);
    EXPECT_EQ(client.Close(), 0);
  }
}

TEST(HttpClientTest, AutoCloseClosesAfterTheReply) {
  ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nok"}});
  Thttp client;
  ASSERT_EQ(client.Open("127.0.0.1", 1, server.port()), 1);
  EXPECT_EQ(client.autoClose, 1);
  EXPECT_EQ(client.host, "127.0.0.1");
  EXPECT_EQ(client.Get("/"), "HTTP/1.0 200 OK\n\nok");
  EXPECT_FALSE(client.stream->holds_socket());
  EXPECT_EQ(client.Close(), 0);
}

TEST(HttpClientTest, ASilentServerIsWaitedForUntilTheDeadlineAndNoLonger) {
  ScriptedServer server({{"", false}});
  const auto start = std::chrono::steady_clock::now();
  Thttp client;
  ASSERT_EQ(client.Open("127.0.0.1", 0, server.port()), 1);
  EXPECT_EQ(client.Get("/"), "");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The deadline counts in whole milliseconds from within Open, so it may fall up to one early.
  EXPECT_GE(waited, std::chrono::milliseconds(kExchangeDeadlineMs - 1));
  // Ended by it, with room for a loaded machine's scheduling (a ceiling, not a speed goal).
  EXPECT_LT(waited, std::chrono::milliseconds(kExchangeDeadlineMs + kExchangeDeadlineMs / 2));
  client.Close();
}

TEST(HttpClientTest, AnEndlessReplyIsCutAtTheLimit) {
  // One line without an end, longer than the limit: the reading stops at the limit all the same.
  ScriptedServer server({{std::string(kMaxReplyBytes + 5000, 'z') + std::string(10, 'y')}});
  Thttp client;
  ASSERT_EQ(client.Open("127.0.0.1", 0, server.port()), 1);
  const std::string text = client.Get("/");
  client.Close();
  EXPECT_LE(text.size(), kMaxReplyBytes);
  EXPECT_GE(text.size(), kMaxReplyBytes - 1);
  EXPECT_EQ(text.find('y'), std::string::npos);
}

TEST(HttpClientTest, PostSendsAUrlEncodedForm) {
  struct Case {
    std::vector<std::string> names, values;
    std::string tail;  // from Content-Length on
  } cases[] = {
      {{"name", "score"},
       {"a b", "10", "unused"},
       "Content-Length: 19\nContent-Type: application/x-www-form-urlencoded\n\n"
       "name=a%20b&score=10\r\n"},
      {{}, {}, "Content-Length: 0\nContent-Type: application/x-www-form-urlencoded\n\n\r\n"},
      {{"name", ""}, {"", "10"},
       "Content-Length: 9\nContent-Type: application/x-www-form-urlencoded\n\nname=&=10\r\n"},
      // A name without a value is sent with an empty one.
      {{"a", "b"}, {"1"},
       "Content-Length: 6\nContent-Type: application/x-www-form-urlencoded\n\na=1&b=\r\n"},
  };
  for (const Case& c : cases) {
    ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nthanks"}});
    Thttp client;
    ASSERT_EQ(client.Open("127.0.0.1", 0, server.port()), 1);
    EXPECT_EQ(client.Post("/form.php", c.names, c.values), "HTTP/1.0 200 OK\n\nthanks");
    client.Close();
    server.Join();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "POST //form.php HTTP/1.0\nHost: 127.0.0.1\nUser-Agent: OstraThttp/1.0\n" + c.tail);
  }
}

TEST(HttpClientTest, UrlCoding) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"a b", "a%20b"},   {"x&y", "x%26y"},     {"1+1=2", "1%2B1%3D2"}, {"50%", "50%25"},
      {"~", "%7E"},       {"\n", "%0A"},        {"\xE9", "%E9"},        {"Max_3.5-b", "Max_3.5-b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Thttp::UrlEncode(c.text), c.encoded) << c.text;
    EXPECT_EQ(Thttp::UrlDecode(c.encoded), c.text) << c.encoded;
  }
  EXPECT_EQ(Thttp::UrlDecode("1+1"), "1+1");
  // Escapes the encoder never writes are left as they stand.
  EXPECT_EQ(Thttp::UrlDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(Thttp::UrlDecode("%4a"), "%4a");
}

}  // namespace
}  // namespace cv
