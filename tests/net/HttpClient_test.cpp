// Tests of THttpClient against the misbehaving loopback server: the request bytes on the wire,
// bodies on disk, status events, redirections, aborts, refusals and a body over 2 GiB.
#include "net/HttpClient.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/net/NetTestSupport.h"

namespace net {
namespace {

using namespace net_test;

const std::string kAccept =
    "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
    "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n";
const std::string kContentType = "Content-type: application/x-www-form-urlencoded\r\n";

// What the events of one request reported.
struct Events {
  std::vector<CmdType> success, failure;
  int redirects = 0, auth = 0, failedConnections = 0;
  bool disconnectedAtEvent = false;  // a status event found the connection gone
  void Attach(THttpClient& http) {
    http.OnSuccess = [this, &http](CmdType c) {
      success.push_back(c);
      disconnectedAtEvent |= !http.Connected();
    };
    http.OnFailure = [this, &http](CmdType c) {
      failure.push_back(c);
      disconnectedAtEvent |= !http.Connected();
    };
    http.OnRedirect = [this](bool&) { ++redirects; };
    http.OnAuthenticationNeeded = [this](TComponent*) { ++auth; };
    http.OnConnectionFailed = [this](TComponent*) { ++failedConnections; };
  }
};

TEST(HttpClientTest, RequestBytesOnTheWire) {
  struct Case {
    const char* name;
    std::string want;
    std::function<void(THttpClient&)> run;
  };
  const std::string port = std::to_string(ServerPort());
  const Case cases[] = {
      {"proxy",
       "GET http://upd.example.net/Updates.ini HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n"
       "Host: upd.example.net\r\n" + kAccept + kContentType + "\r\n",
       [&](THttpClient& http) {
         http.Proxy = "127.0.0.1";
         http.ProxyPort = ServerPort();
         http.Get("http://upd.example.net/Updates.ini");
         EXPECT_EQ(http.Host, "upd.example.net");
       }},
      // The proxy and the range of one request: the client's own settings stay as they were.
      {"proxy and range for one request",
       "GET http://upd.example.net/Updates.ini HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n"
       "Host: upd.example.net\r\n" + kAccept + "Range: bytes=5-\r\nIf-Range: \"v1\"\r\n" + kContentType + "\r\n",
       [&](THttpClient& http) {
         std::string body;
         TStringSink sink(body);
         TRequestOptions options;
         options.Proxy = TProxyAddress{"127.0.0.1", ServerPort()};
         options.Range = "bytes=5-";
         options.IfRange = "\"v1\"";
         const TTransferResult result = http.Fetch("http://upd.example.net/Updates.ini", sink, options);
         EXPECT_TRUE(result.Whole);
         EXPECT_EQ(result.Status, 200);
         EXPECT_EQ(body, "path /Updates.ini");
         EXPECT_EQ(result.BodyBytes, 17);
         EXPECT_EQ(http.Proxy, "");
         EXPECT_EQ(http.ProxyPort, 0);
         EXPECT_EQ(http.HeaderInfo.Range, "");
       }},
      {"header info",
       "GET /Updates.ini HTTP/1.0\r\nHost: localhost\r\n" + kAccept +
           "User-Agent: Brisel 1.0\r\nFrom: info@trelk.example\r\nCookie: id=7\r\n"
           "Referer: http://r.example/\r\nAuthorization: Basic YW5uYTpnZWhlaW0=\r\n" +
           kContentType + "\r\n",
       [&](THttpClient& http) {
         http.HeaderInfo.LocalProgram = "Brisel 1.0";
         http.HeaderInfo.LocalMailAddress = "info@trelk.example";
         http.HeaderInfo.Cookie = "id=7";
         http.HeaderInfo.Referer = "http://r.example/";
         http.HeaderInfo.UserId = "anna";
         http.HeaderInfo.Password = "geheim";
         http.Get("http://localhost:" + port + "/Updates.ini");
       }},
      {"post, form-encoded",
       "POST /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType +
           "Content-Length: 20\r\n\r\nname%3dJ%f6rg+%26+Co",
       [&](THttpClient& http) {
         http.InputFileMode = false;
         http.Post("http://localhost:" + port + "/echo", "name=Jörg & Co");
         // The echo: the server received exactly this.
         EXPECT_EQ(http.Body, LastRequest());
       }},
      {"post, as given",
       "POST /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType +
           "Content-Length: 7\r\n\r\na=b&c=d",
       [&](THttpClient& http) {
         http.EncodePostData = false;
         http.Post("http://localhost:" + port + "/echo", "a=b&c=d");
       }},
      {"put of 200000 bytes with zero bytes",
       "PUT /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType +
           "Content-Length: 200000\r\n\r\n" + Pattern(200000),
       [&](THttpClient& http) {
         http.InputFileMode = false;
         http.Put("http://localhost:" + port + "/echo", Pattern(200000));
         EXPECT_EQ(http.Body, LastRequest());
       }},
      {"put from a file",
       "PUT /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType +
           "Content-Length: 11\r\n\r\n" + std::string("file\0bytes!", 11),
       [&](THttpClient& http) {
         const std::string data = ScratchFile("put.dat");
         WriteWhole(data, std::string("file\0bytes!", 11));
         http.OutputFileMode = true;
         http.Header = ScratchFile("put-head.txt");
         int sent = 0;
         http.OnPacketSent = [&](TComponent*) { ++sent; };
         http.Put("http://localhost:" + port + "/echo", data);
         EXPECT_EQ(sent, 1);
         EXPECT_EQ(http.SentBytes(), 11);
         EXPECT_EQ(ReadWhole(http.Header).substr(0, 17), "HTTP/1.0 200 OK\r\n");
       }},
      {"host only",
       "GET / HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType + "\r\n",
       [&](THttpClient& http) {
         http.Get("http://localhost:" + port);
         EXPECT_EQ(http.CurrentURL(), "http://localhost:" + port + "/");
       }},
      {"copy",
       "COPY /a HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType +
           "URI-header: /b\r\n\r\n",
       [&](THttpClient& http) { http.Copy("http://localhost:" + port + "/a", "/b"); }},
      {"credentials in the URL, a path longer than 256 characters",
       "GET /" + std::string(3000, 'p') + " HTTP/1.0\r\nHost: localhost\r\n" + kAccept +
           "Authorization: Basic YW5uYTpnZWhlaW0=\r\n" + kContentType + "\r\n",
       [&](THttpClient& http) {
         http.Get("http://anna:geheim@localhost:" + port + "/" + std::string(3000, 'p'));
         EXPECT_EQ(http.Host, "localhost");
         EXPECT_EQ(http.HeaderInfo.UserId, "");  // the URL's own, not kept
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpClient http(nullptr);
    http.TimeOut = 10000;
    http.Body = ScratchFile("wire.htm");
    Events events;
    events.Attach(http);
    c.run(http);
    EXPECT_EQ(LastRequest(), c.want);
    EXPECT_EQ(events.success.size(), 1u);
  }
}

// The wizard's GET of the update list: port 21 before the call, the scheme's 80 on the wire.
TEST(HttpClientTest, UpdateListGetGoesToPort80) {
  THttpClient http(nullptr);
  const std::string file = ScratchFile("Updates.ini");
  UseUpdateTransferSettings(http, file);
  Events events;
  events.Attach(http);
  if (Port80() != 80) {
    // Port 80 is not ours here: whatever answers there, the attempt itself must go there.
    try {
      http.Get("http://localhost/Updates.ini");
    } catch (const ESockError&) {
    }
    EXPECT_EQ(http.Port, 80);
    EXPECT_EQ(ntohs(http.RemoteAddress().sin_port), 80);
    GTEST_SKIP() << "port 80 not available for the test server";
  }
  http.Get("http://localhost/Updates.ini");
  EXPECT_EQ(http.Port, 80);
  EXPECT_EQ(http.RequestPath(), "/Updates.ini");
  EXPECT_EQ(LastRequest(),
            "GET /Updates.ini HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType + "\r\n");
  EXPECT_EQ(ReadWhole(file), "path /Updates.ini");
  ASSERT_EQ(events.success.size(), 1u);
  EXPECT_EQ(events.success[0], CmdType::Get);
}

// One table of misbehaving replies, each through the component: what it raises, the events, the
// status code, the body file afterwards, the announced length, and that the connection is gone.
TEST(HttpClientTest, ReplyEdgeCases) {
  const std::string errorPage = "<html><body>Error %s</body></html>";
  auto page = [&](const char* code) {
    std::string p = errorPage;
    return p.replace(p.find("%s"), 2, code);
  };
  const std::string port = std::to_string(ServerPort());
  struct Case {
    std::string path;
    int code;
    int success, failure, auth;
    std::string body;           // what the file holds afterwards
    std::int64_t expected;      // ExpectedBytes
    const char* error;          // the exception's message, or null
  };
  const std::string untouched = "old content";
  const std::string cut = "Connection closed inside the reply header";
  const std::string noStatus = "Reply without a valid HTTP status line";
  const std::string reset = "10054:Connection reset by peer";
  const std::string noLocation = "Redirection without a Location";
  const std::string longPath = "/" + std::string(3000, 'l');
  const Case cases[] = {
      {"/file?size=200000", 200, 1, 0, 0, Pattern(200000), 200000, nullptr},
      {"/nolength?size=70001", 200, 1, 0, 0, Pattern(70001), 0, nullptr},
      // Complete at the announced length although the server keeps the connection open.
      {"/file?size=200000&keep=30", 200, 1, 0, 0, Pattern(200000), 200000, nullptr},
      {"/raw?keep=30&b=HTTP/1.0%20200%20OK%0D%0AContent-Length:%200%0D%0A%0D%0A", 200, 1, 0, 0, "", 0,
       nullptr},
      // Bytes past the announced length are no part of the body.
      {"/wronglength?size=100&say=10", 200, 1, 0, 0, Pattern(10), 10, nullptr},
      // A body without a length that stops for a second and then ends: the close that comes
      // while the client waits for more is its orderly end.
      {"/stall?after=300000&secs=1", 200, 1, 0, 0, Pattern(300000), 0, nullptr},
      {"/status?code=404", 404, 0, 1, 0, page("404"), 35, nullptr},
      {"/status?code=500", 500, 0, 1, 0, page("500"), 35, nullptr},
      {"/status?code=401", 401, 0, 1, 1, page("401"), 35, nullptr},
      {"/noreason", 200, 1, 0, 0, "no reason", 9, nullptr},
      {"/raw?b=HTTP/1.0%20404%0D%0AContent-Length:%204%0D%0A%0D%0Agone", 404, 0, 1, 0, "gone", 4,
       nullptr},
      // No readable status: a failure, and the file stays as it was.
      {"/raw?b=", 0, 0, 0, 0, untouched, 0, noStatus.c_str()},
      {"/raw?b=SSH-2.0-OpenSSH%0D%0A", 0, 0, 0, 0, untouched, 0, noStatus.c_str()},
      {"/raw?b=HTTP/1.0%2099999999999%0D%0A%0D%0Abody", 0, 0, 0, 0, untouched, 0, noStatus.c_str()},
      {"/raw?b=HTTP/1.0%20-200%20OK%0D%0A%0D%0Abody", 0, 0, 0, 0, untouched, 0, noStatus.c_str()},
      {"/raw?b=HTTP/1.1%20100%20Continue%0D%0A%0D%0A", 0, 0, 0, 0, untouched, 0,
       "Reply with an interim status (1xx) only"},
      // Cut off or reset: a failure with the bytes so far kept.
      {"/close-body", 200, 0, 0, 0, Pattern(300), 1000, "Reply body ended after 300 of 1000 bytes"},
      {"/close-header", 200, 0, 0, 0, untouched, 0, cut.c_str()},
      {"/raw?reset=1&b=HTTP/1.0%20200%20OK%0D%0AContent-Le", 200, 0, 0, 0, untouched, 0, reset.c_str()},
      {"/raw?reset=1&b=HTTP/1.0%20200%20OK%0D%0A%0D%0Apartial", 200, 0, 0, 0, "partial", 0,
       reset.c_str()},
      {"/raw?reset=1&b=HTTP/1.0%20200%20OK%0D%0AContent-Length:%209%0D%0A%0D%0Apartial", 200, 0, 0, 0,
       "partial", 9, reset.c_str()},
      // Bounds of the header.
      {"/longline", 200, 0, 0, 0, untouched, 0, "Reply line longer than 65536 bytes"},
      {"/longline?len=65400", 200, 1, 0, 0, "body", 0, nullptr},
      {"/manylines?n=1000000", 200, 0, 0, 0, untouched, 0, "Reply header with more than 1000 lines"},
      {"/bigheader", 200, 0, 0, 0, untouched, 0, "Reply header larger than 1 MiB"},
      {"/loop", 302, 0, 0, 0, "again", 5, "Too many redirections (more than 20)"},
      {"/status?code=299", 299, 0, 0, 0, page("299"), 35, "Too many redirections (more than 20)"},
      {"/status?code=399", 399, 0, 0, 0, page("399"), 35, "Too many redirections (more than 20)"},
      {"/status?code=304", 304, 0, 0, 0, "", 35, "Too many redirections (more than 20)"},
      // Redirections to nowhere, to other protocols, to what would inject header lines.
      {"/redirect?to=", 302, 0, 0, 0, "moved", 5, noLocation.c_str()},
      {"/redirect?nolocation=1", 302, 0, 0, 0, "moved", 5, noLocation.c_str()},
      {"/redirect?to=ftp://localhost:" + port + "/x", 302, 0, 0, 0, "moved", 5,
       "URL scheme 'ftp' is not supported"},
      {"/redirect?to=file:///etc/passwd", 302, 0, 0, 0, "moved", 5,
       "URL scheme 'file' is not supported"},
      {"/redirect?to=/x%01y", 302, 0, 0, 0, "moved", 5, "URL contains control characters"},
      {"/redirect?cookie=a%3D1%0DX-Evil:%201", 302, 0, 0, 0, "moved", 5,
       "Control characters in the request header line 'Cookie'"},
      // Relative targets stay on this server, whole.
      {"/redirect?to=/a%3Ft%3D12:30", 200, 1, 0, 0, "path /a", 7, nullptr},
      {"/redirect?to=sub/x", 200, 1, 0, 0, "path /sub/x", 11, nullptr},
      {"/redirect?to=" + longPath, 200, 1, 0, 0, "path " + longPath, 3006, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    THttpClient http(nullptr);
    const std::string file = ScratchFile("edge.htm");
    WriteWhole(file, untouched);
    UseUpdateTransferSettings(http, file);
    Events events;
    events.Attach(http);
    ResetLog();
    const DWORD start = GetTickCount();
    try {
      http.Get(BaseURL() + c.path);
      EXPECT_EQ(c.error, nullptr) << "no error";
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.Message(), c.error ? c.error : "(no error)");
    }
    // Nothing here waits for the silence limit: every case ends on what the server sent.
    EXPECT_LT(GetTickCount() - start, 8000u);
    EXPECT_EQ(http.ReplyCode(), c.code);
    EXPECT_EQ(static_cast<int>(events.success.size()), c.success);
    EXPECT_EQ(static_cast<int>(events.failure.size()), c.failure);
    if (c.failure) EXPECT_EQ(events.failure[0], CmdType::Get);
    EXPECT_FALSE(events.disconnectedAtEvent);
    EXPECT_EQ(events.auth, c.auth);
    EXPECT_EQ(ReadWhole(file), c.body);
    EXPECT_EQ(http.ExpectedBytes(), c.expected);
    EXPECT_FALSE(http.Connected());
    // The repeated requests stop after the bound: the first one and 20 more.
    const bool loops = c.error && std::string(c.error) == "Too many redirections (more than 20)";
    if (c.code == 302 && loops) EXPECT_EQ(RequestCount(), 21);
    // A refused redirection sends nothing more.
    if (c.code == 302 && c.error && !loops) EXPECT_EQ(RequestCount(), 1);
  }

  // Bodies into a sink that the caller's open file is behind: each body from `offset` on (the file
  // cut there first, for every reply of a redirection again), or where the sink moves the body of
  // a reply of status 200; at most `limit` bytes of it; or the sink refuses it. The result says
  // how the transfer ended.
  enum End { Whole, Failed, Limit, Refused };
  struct Held {
    std::string path;
    std::int64_t offset;
    std::int64_t movedTo;  // where the sink puts the body of a reply of status 200; -1: at offset
    std::int64_t limit;    // what the sink takes of a body; -1: any
    int refuse;            // the status whose body the sink refuses; 0: none
    std::string body;      // the file afterwards
    End end;
    const char* error;     // the result's Error
  } held[] = {
      {"/file?size=1000", 5, -1, -1, 0, "01234" + Pattern(1000), Whole, ""},
      {"/file?size=3", 8, -1, -1, 0, "01234567" + Pattern(3), Whole, ""},
      {"/redirect?to=/file%3Fsize%3D100", 3, -1, -1, 0, "012" + Pattern(100), Whole, ""},
      {"/close-body", 4, -1, -1, 0, "0123" + Pattern(300), Failed, "Reply body ended after 300 of 1000 bytes"},
      {"/file?size=100", 9, 0, -1, 0, Pattern(100), Whole, ""},
      {"/file?size=100", 0, 2, -1, 0, "01" + Pattern(100), Whole, ""},
      // A longer body announced is not read; one without a length gives the sink no byte past
      // its limit, and one of exactly the limit is whole.
      {"/file?size=100", 2, -1, 99, 0, "01", Limit, "Reply body longer than 99 bytes"},
      {"/nolength?size=100", 2, -1, 99, 0, "01" + Pattern(99), Limit, "Reply body longer than 99 bytes"},
      {"/nolength?size=100", 2, -1, 100, 0, "01" + Pattern(100), Whole, ""},
      // A refused body is not read and the file not touched; a refused redirection is not followed.
      {"/file?size=100", 4, -1, -1, 200, "0123456789", Refused, ""},
      {"/redirect?to=/file%3Fsize%3D100", 3, -1, -1, 302, "0123456789", Refused, ""},
  };
  // The sink records the statuses it was told of.
  class HeldSink : public TOpenFileSink {
   public:
    HeldSink(HANDLE file, const Held& h) : TOpenFileSink(file, "held.zip"), h_(h) {}
    std::vector<int> statuses;
    TBodyTake Begin(const TResponseInfo& reply, std::optional<std::int64_t> length) override {
      statuses.push_back(reply.ReplyCode);
      if (reply.ReplyCode == h_.refuse) return TBodyTake::Refuse();
      Place(reply.ReplyCode == 200 && h_.movedTo >= 0 ? h_.movedTo : h_.offset, h_.limit);
      return TOpenFileSink::Begin(reply, length);
    }

   private:
    const Held& h_;
  };
  for (const Held& h : held) {
    SCOPED_TRACE(h.path + " at " + std::to_string(h.offset));
    THttpClient http(nullptr);
    const std::string file = ScratchFile("held.zip");
    WriteWhole(file, "0123456789");
    UseUpdateTransferSettings(http, "unused");
    Events events;
    events.Attach(http);
    ResetLog();
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    HeldSink sink(handle, h);
    const TTransferResult result = http.Fetch(BaseURL() + h.path, sink);
    CloseHandle(handle);
    EXPECT_EQ(ReadWhole(file), h.body);
    EXPECT_EQ(result.Whole, h.end == Whole);
    EXPECT_EQ(result.TransferFailed, h.end == Failed);
    EXPECT_EQ(result.LimitReached, h.end == Limit);
    EXPECT_EQ(result.Refused, h.end == Refused);
    EXPECT_EQ(result.Error, h.error);
    EXPECT_EQ(result.Status, http.ReplyCode());
    const std::int64_t start = h.movedTo >= 0 ? h.movedTo : h.offset;
    EXPECT_EQ(result.BodyBytes, h.end == Refused ? 0 : static_cast<std::int64_t>(h.body.size()) - start);
    EXPECT_EQ(events.success.size(), h.end == Whole ? 1u : 0u);
    EXPECT_EQ(http.Body, "unused");
    EXPECT_FALSE(http.Connected());
    const std::size_t replies = h.path.rfind("/redirect", 0) == 0 && h.refuse != 302 ? 2u : 1u;
    EXPECT_EQ(sink.statuses.size(), replies) << "the sink was told of every reply";
    EXPECT_EQ(RequestCount(), static_cast<int>(replies));
    DeleteFileA(file.c_str());
  }
}

TEST(HttpClientTest, Redirections) {
  const std::string port = std::to_string(ServerPort());
  const std::string other = OtherHost();
  {
    SCOPED_TRACE("another host");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    Events events;
    events.Attach(http);
    ResetLog();
    http.Get(BaseURL() + "/redirect?to=http://" + other + ":" + port + "/echo");
    EXPECT_EQ(http.Host, other);
    EXPECT_EQ(http.CurrentURL(), "http://" + other + ":" + port + "/echo");
    EXPECT_EQ(http.HeaderInfo.Cookie, "id=42");
    EXPECT_EQ(events.redirects, 1);
    EXPECT_EQ(events.success.size(), 1u);
    EXPECT_EQ(RequestCount(), 2);
    // The second request went to the other name, without the first host's cookie.
    EXPECT_EQ(ReadWhole(http.Body), "GET /echo HTTP/1.0\r\nHost: " + other + "\r\n" + kAccept +
                                        kContentType + "\r\n");
  }
  {
    SCOPED_TRACE("the same host gets its cookie back");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    http.Get(BaseURL() + "/redirect?to=/echo");
    EXPECT_EQ(ReadWhole(http.Body), "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept +
                                        "Cookie: id=42\r\n" + kContentType + "\r\n");
  }
  {
    SCOPED_TRACE("relative location");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    http.Get(BaseURL() + "/redirect?to=target.txt");
    EXPECT_EQ(http.CurrentURL(), BaseURL() + "/target.txt");
    EXPECT_EQ(ReadWhole(http.Body), "path /target.txt");
    EXPECT_EQ(http.Host, "localhost");
  }
  {
    SCOPED_TRACE("a 303 repeats the request at its own URL, also one without a scheme");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    const std::string url = "localhost:" + port + "/status?code=303";
    ResetLog();
    try {
      http.Get(url);
      ADD_FAILURE() << "no bound";
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.Message(), "Too many redirections (more than 20)");
    }
    EXPECT_EQ(http.CurrentURL(), url);
    EXPECT_EQ(RequestCount(), 21);
    EXPECT_EQ(LastRequest().substr(0, 30), "GET /status?code=303 HTTP/1.0\r");
  }
  if (TestCaTrusted()) {
    SCOPED_TRACE("from http to https: the same request, through TLS");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    http.Get(BaseURL() + "/redirect?to=" + SecureURL("TLS") + "/echo");
    EXPECT_EQ(http.CurrentURL(), SecureURL("TLS") + "/echo");
    EXPECT_EQ(ReadWhole(http.Body), "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + "Cookie: id=42\r\n" +
                                        kContentType + "\r\n");
  }
  {
    SCOPED_TRACE("handled by OnRedirect");
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("redirect.htm"));
    int asked = 0;
    http.OnRedirect = [&](bool& handled) {
      ++asked;
      handled = true;
    };
    ResetLog();
    http.Get(BaseURL() + "/redirect?to=/echo");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(RequestCount(), 1);
    EXPECT_EQ(http.CurrentURL(), "/echo");
    EXPECT_EQ(ReadWhole(http.Body), "moved");
  }
}

TEST(HttpClientTest, AbortAndTimeOutDuringTransfer) {
  struct Case {
    const char* name;
    bool intoFile;
    bool fromPacketHandler;  // else from a timer, half a second after the start
    const char* path;
    const char* message;
    std::int64_t kept;  // bytes of the body kept after an abort from the timer
  };
  const Case cases[] = {
      {"file, from OnPacketRecvd", true, true, "/file?size=8000000", "Socket send aborted", 0},
      {"string, from OnPacketRecvd", false, true, "/file?size=8000000", "Socket capture aborted", 0},
      {"header, from a timer", true, false, "/silent?secs=20", "Socket readln aborted", 0},
      // The body has stopped coming: the abort arrives while the client waits for more.
      {"a stalled body, from a timer", true, false, "/stall?after=300000&secs=20", "Socket send aborted",
       300000},
      {"a stalled string, from a timer", false, false, "/stall?after=300000&secs=20", "Socket capture aborted",
       300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpClient http(nullptr);
    const std::string file = ScratchFile("abort.bin");
    UseUpdateTransferSettings(http, file);
    http.InputFileMode = c.intoFile;
    Events events;
    events.Attach(http);
    std::int64_t atAbort = c.kept;
    TMessageTimer canceller(nullptr);
    if (c.fromPacketHandler) {
      atAbort = -1;
      http.OnPacketRecvd = [&](TComponent*) {
        if (atAbort < 0 && http.ReceivedBytes() >= 1000000) {
          atAbort = http.ReceivedBytes();
          http.Abort();
        }
      };
    } else {
      canceller.SetInterval(500);
      canceller.SetOnTimer([&](TComponent*) {
        canceller.SetEnabled(false);
        http.Abort();
      });
    }
    const DWORD start = GetTickCount();
    try {
      http.Get(BaseURL() + c.path);
      ADD_FAILURE() << "not aborted";
    } catch (const EAbortError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Ended by the abort, not by the server or the silence limit.
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_FALSE(http.TimedOut());
    EXPECT_FALSE(http.Connected());
    EXPECT_TRUE(events.success.empty());
    EXPECT_TRUE(events.failure.empty());
    if (c.fromPacketHandler || c.kept > 0) {
      EXPECT_EQ(http.ReceivedBytes(), atAbort);
      if (c.intoFile) {
        EXPECT_EQ(ReadWhole(file), Pattern(static_cast<std::size_t>(atAbort)));
      } else {
        EXPECT_EQ(http.Body, Pattern(static_cast<std::size_t>(atAbort)));
      }
    }
  }
}

TEST(HttpClientTest, FailuresBeforeAndAtConnecting) {
  struct Case {
    std::string url;
    const char* message;
    bool sockError;
    int failedConnections;
  };
  const Case cases[] = {
      {"", "Empty URL", false, 0},
      {"http://localhost:" + std::to_string(ClosedPort()) + "/x", "Connection Failed", true, 1},
      {"http://" + std::string(64, 'q') + ".invalid/x", "Null Remote Address", true, 0},
      // Ports that would wrap to another one, and header lines smuggled in through the URL.
      {"http://localhost:99999/x", "'99999' is not a valid port (1 to 65535)", false, 0},
      {"http://localhost:-47456/x", "'-47456' is not a valid port (1 to 65535)", false, 0},
      {"http://localhost:x46A0/x", "'x46A0' is not a valid port (1 to 65535)", false, 0},
      {"http://localhost:" + std::to_string(ServerPort()) + "/x\r\nX-Injected: 1",
       "URL contains control characters", false, 0},
      {"ftp://localhost/x", "URL scheme 'ftp' is not supported", false, 0},
  };
  ResetLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    THttpClient http(nullptr);
    const std::string file = ScratchFile("fail.htm");
    WriteWhole(file, "kept");
    UseUpdateTransferSettings(http, file);
    Events events;
    events.Attach(http);
    int connects = 0;
    http.OnConnect = [&](TComponent*) { ++connects; };
    try {
      http.Get(c.url);
      ADD_FAILURE() << "no error";
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(dynamic_cast<const ESockError*>(&e) != nullptr, c.sockError);
    }
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(events.failedConnections, c.failedConnections);
    EXPECT_TRUE(events.success.empty() && events.failure.empty());
    EXPECT_EQ(ReadWhole(file), "kept");
  }
  // Nothing of those reached the server.
  EXPECT_EQ(RequestCount(), 0);
}

// A body over 2 GiB arrives whole, and the progress figures neither wrap nor go backwards.
// Through the user's proxy: "https" in a tunnel the proxy opens, plain "http" as before; the
// requests of the update list say that no cache may answer.
TEST(HttpClientTest, ThroughTheProxy) {
  struct Case {
    std::string url;
    bool noCache;
    bool auth;             // the proxy wants a password for tunnels
    std::string proxyLog;  // the line the proxy logged
    std::string error;     // of the result; empty: a whole 200
    std::string request;   // the start of the request as the server saw it
  };
  const std::string tls = SecureURL("TLS");
  const std::string hostPort = tls.substr(8);
  const std::string page = BaseURL() + "/echo";
  const Case cases[] = {
      {tls + "/echo", true, false, "CONNECT " + hostPort + " HTTP/1.0", "",
       "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + "Pragma: no-cache\r\nCache-Control: no-cache\r\n"},
      {tls + "/echo", false, true, "CONNECT " + hostPort + " HTTP/1.0", "Proxy requires authentication (407)", ""},
      {page, true, false, "GET " + page + " HTTP/1.0",  "",
       "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + "Pragma: no-cache\r\nCache-Control: no-cache\r\n"},
      {page, false, false, "GET " + page + " HTTP/1.0", "", "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType},
  };
  if (!TestCaTrusted()) GTEST_SKIP() << "the test CA is not trusted here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + (c.noCache ? " no-cache" : "") + (c.auth ? " 407" : ""));
    testsupport::ServerGet("/_clear");
    if (c.auth) testsupport::ServerGet("/_mode?path=CONNECT&proxyauth=1");
    const std::size_t logged = testsupport::ServerGet("/_proxylog").size();
    THttpClient http(nullptr);
    UseUpdateTransferSettings(http, ScratchFile("proxy.htm"));
    std::string body;
    TStringSink sink(body);
    TRequestOptions options;
    options.Proxy = TProxyAddress{"127.0.0.1", ProxyPort()};
    options.NoCache = c.noCache;
    const TTransferResult result = http.Fetch(c.url, sink, options);
    EXPECT_EQ(testsupport::ServerGet("/_proxylog").substr(logged), c.proxyLog + "\n");
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.ProxyAuth, c.auth);
    if (c.error.empty()) EXPECT_EQ(body.substr(0, c.request.size()), c.request);
  }
  testsupport::ServerGet("/_clear");
  // Without a proxy the request stays as it always was, whatever the option says.
  THttpClient http(nullptr);
  std::string body;
  TStringSink sink(body);
  TRequestOptions options;
  options.Proxy = TProxyAddress{};
  options.NoCache = true;
  EXPECT_TRUE(http.Fetch(page, sink, options).Whole);
  EXPECT_EQ(body, "GET /echo HTTP/1.0\r\nHost: localhost\r\n" + kAccept + kContentType + "\r\n");
}

TEST(HttpClientTest, BodyOver2GiB) {
  const std::int64_t size = (std::int64_t{1} << 31) + 65536 * 3 + 17;
  THttpClient http(nullptr);
  UseUpdateTransferSettings(http, "NUL");
  std::int64_t last = 0;
  bool ordered = true, expectedSeen = true;
  http.OnPacketRecvd = [&](TComponent*) {
    ordered = ordered && http.ReceivedBytes() > last && http.ReceivedBytes() <= size;
    expectedSeen = expectedSeen && http.ExpectedBytes() == size;
    last = http.ReceivedBytes();
  };
  http.Get(BaseURL() + "/file?size=" + std::to_string(size));
  EXPECT_EQ(http.ReplyCode(), 200);
  EXPECT_EQ(http.ReceivedBytes(), size);
  EXPECT_EQ(http.ExpectedBytes(), size);
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(expectedSeen);
}

TEST(EncoderComponentsTest, UrlAndUUEncoders) {
  TUrlEncoder url(nullptr);
  url.InputString = "a b&c=ä";
  EXPECT_EQ(url.Encode(), "a+b%26c%3d%e4");

  TUUEncoder uu(nullptr);
  std::vector<std::string> order;
  uu.OnBeginEncode = [&](TComponent*) { order.push_back("begin"); };
  uu.OnEndEncode = [&](TComponent*) { order.push_back("end"); };
  for (UUMethods m : {UUMethods::uuMime, UUMethods::uuCode}) {
    std::stringstream in, out;
    in << "Cat";
    in.seekg(2);  // read from the start all the same
    uu.Method = m;
    uu.EncodeStream(in, out);
    std::string all(std::istreambuf_iterator<char>(out), {});
    EXPECT_EQ(all, m == UUMethods::uuMime ? "Q2F0\r\n" : "#0V%T\r\n`\r\n");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

}  // namespace
}  // namespace net
