// Tests of the HTTP client's pure rules: URL parsing, request text, encoders, reply reading, redirects, socket error texts.
#include "net/http_rules.h"
#include "net/tls_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace net {
namespace {

TEST(HttpRulesTest, ParseURLSetsPathHostAndPort) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* wantUrl;
    const char* wantPath;
    const char* wantHost;
    int wantPort;
  };
  const Case cases[] = {
      // The wizard's list: port 21 is replaced by the scheme's 80.
      {"http://upd.example.net/Updates.ini", "old", 21, "http://upd.example.net/Updates.ini",
       "/Updates.ini", "upd.example.net", 80},
      {"http://upd.example.net", "", 0, "http://upd.example.net/", "/", "upd.example.net", 80},
      {"http://upd.example.net/", "", 0, "http://upd.example.net/", "/", "upd.example.net", 80},
      {"http://h:8080/a/b?c=d", "", 0, "http://h:8080/a/b?c=d", "/a/b?c=d", "h", 8080},
      {"http://h:81:99/p", "", 0, "http://h:81:99/p", "/p", "h", 81},
      {"HTTP://h:65535/", "", 0, "HTTP://h:65535/", "/", "h", 65535},
      // "//" later in the URL is part of the path, not the start of a host.
      {"localhost:8080/a?u=http://x/y", "", 0, "localhost:8080/a?u=http://x/y", "/a?u=http://x/y",
       "localhost", 8080},
      {"//h2/x", "keep", 8080, "//h2/x", "/x", "h2", 8080},
      // No scheme: the port of the last request stays, 0 becomes 80.
      {"/Updates/a.zip", "keep", 8080, "/Updates/a.zip", "/Updates/a.zip", "keep", 8080},
      {"/Updates/a.zip", "keep", 0, "/Updates/a.zip", "/Updates/a.zip", "keep", 80},
      // A colon in the query is no scheme: host and port stay.
      {"/a?t=12:30", "keep", 8080, "/a?t=12:30", "/a?t=12:30", "keep", 8080},
      {"name/x/y", "keep", 21, "name/x/y", "/x/y", "name", 21},
      {"index.html", "keep", 0, "index.html/", "/", "index.html", 80},
      // Without "//" the text before the first "/" is host and port at once.
      {"news:119/y", "keep", 21, "news:119/y", "/y", "news", 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TUrlTarget t{c.url, "stale", c.host, c.port};
    ParseURL(t);
    EXPECT_EQ(t.CurrentURL, c.wantUrl);
    EXPECT_EQ(t.RequestPath, c.wantPath);
    EXPECT_EQ(t.Host, c.wantHost);
    EXPECT_EQ(t.Port, c.wantPort);
    EXPECT_EQ(t.UserId + t.Password, "");
  }

  // "https" means TLS on 443 unless the URL names a port; a URL without a scheme keeps the kind of
  // the last one, a scheme sets it.
  const std::tuple<const char*, bool, int, bool> secure[] = {
      {"https://h/x", false, 443, true},   {"HTTPS://h:8443/x", false, 8443, true},
      {"http://h/x", true, 80, false},     {"/Updates.ini", true, 443, true},
      {"//h2/x", true, 443, true},
  };
  for (const auto& [url, before, wantPort, wantSecure] : secure) {
    SCOPED_TRACE(url);
    TUrlTarget t{url, "", "h", 443, "", "", before};
    ParseURL(t);
    EXPECT_EQ(t.Port, wantPort);
    EXPECT_EQ(t.Secure, wantSecure);
  }

  // Credentials before the host belong to this URL only; a long path is kept whole.
  TUrlTarget t{"http://anna:ge:heim@h:81/" + std::string(5000, 'p'), "", "", 0, "old", "old"};
  ParseURL(t);
  EXPECT_EQ(t.Host, "h");
  EXPECT_EQ(t.Port, 81);
  EXPECT_EQ(t.UserId, "anna");
  EXPECT_EQ(t.Password, "ge:heim");
  EXPECT_EQ(t.RequestPath, "/" + std::string(5000, 'p'));
}

TEST(HttpRulesTest, ParseURLRefusals) {
  // URL, message, whether it is the conversion error of a port.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"", "Empty URL", false},
      {"httpx://h/x", "URL scheme 'httpx' is not supported", false},
      {"http://h:web/x", "'web' is not a valid port (1 to 65535)", true},
      {"http://h:/x", "'' is not a valid port (1 to 65535)", true},
      // Ports that would wrap to another one, or read as hexadecimal.
      {"http://h:99999/x", "'99999' is not a valid port (1 to 65535)", true},
      {"http://h:65536/x", "'65536' is not a valid port (1 to 65535)", true},
      {"http://h:-47456/x", "'-47456' is not a valid port (1 to 65535)", true},
      {"http://h:x46A0/x", "'x46A0' is not a valid port (1 to 65535)", true},
      {"http://h:0/x", "'0' is not a valid port (1 to 65535)", true},
      {"h:+80/x", "'+80' is not a valid port (1 to 65535)", true},
      // Other protocols are not fetched as HTTP from some port.
      {"ftp://f/pub/", "URL scheme 'ftp' is not supported", false},
      {"file:///etc/passwd", "URL scheme 'file' is not supported", false},
      {"gopher://g/x", "URL scheme 'gopher' is not supported", false},
      // Control characters never reach the request line.
      {"http://h/a\r\nX-Injected: 1", "URL contains control characters", false},
      {"http://h/a\tb", "URL contains control characters", false},
      {"http://h/\x7f", "URL contains control characters", false},
  };
  for (const auto& [url, message, conversion] : cases) {
    TUrlTarget t{url, "", "keep", 0};
    try {
      ParseURL(t);
      ADD_FAILURE() << url;
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.Message(), message);
      EXPECT_EQ(dynamic_cast<const base::EConvertError*>(&e) != nullptr, conversion) << url;
    }
    EXPECT_EQ(t.Host, "keep");
  }
}

TEST(HttpRulesTest, RequestTextOnTheWire) {
  const std::string head = "GET /Updates.ini HTTP/1.0\r\nHost: upd.example.net\r\n";
  const std::string proxyHead =
      "GET http://upd.example.net/Updates.ini HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n";
  const std::string accept =
      "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
      "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n";
  const std::string ct = "Content-type: application/x-www-form-urlencoded\r\n";
  auto wire = [](void (*change)(TRequestInput&)) {
    TRequestInput in;
    in.CurrentURL = "http://upd.example.net/Updates.ini";
    in.RequestPath = "/Updates.ini";
    in.Host = "upd.example.net";
    change(in);
    return RequestHeaderText(BuildRequestHeader(in));
  };
  const std::pair<std::string, std::string> cases[] = {
      {wire([](TRequestInput&) {}), head + accept + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.Proxy = "cache"; }),
       proxyHead + "Host: upd.example.net\r\n" + accept + ct + "\r\n"},
      // The proxy's Host line goes again when there is no host.
      {wire([](TRequestInput& in) { in.Proxy = "cache", in.Host = ""; }),
       proxyHead + accept + ct + "\r\n"},
      {wire([](TRequestInput& in) {
         in.Cmd = CmdType::Post;
         in.DataLength = 7;
         in.HeaderInfo = {"me@example.net", "Ostvane", "id=1", "http://r/", "Aladdin",
                          "open sesame"};
       }),
       "POST" + head.substr(3) + accept +
           "User-Agent: Ostvane\r\nFrom: me@example.net\r\nCookie: id=1\r\nReferer: http://r/\r\n"
           "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" +
           ct + "Content-Length: 7\r\n\r\n"},
      {wire([](TRequestInput& in) { in.HeaderInfo.UserId = "Aladdin"; }),
       head + accept + ct + "\r\n"},
      // No cache on the way may answer (the client asks this through a proxy only).
      {wire([](TRequestInput& in) { in.Proxy = "cache", in.NoCache = true; }),
       proxyHead + "Host: upd.example.net\r\n" + accept + "Pragma: no-cache\r\nCache-Control: no-cache\r\n" + ct +
           "\r\n"},
      // The rest of a body, with the validator of its first reply; If-Range only with a Range.
      {wire([](TRequestInput& in) { in.HeaderInfo.Range = "bytes=1200-", in.HeaderInfo.IfRange = "\"v1\""; }),
       head + accept + "Range: bytes=1200-\r\nIf-Range: \"v1\"\r\n" + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.HeaderInfo.Range = "bytes=1200-"; }),
       head + accept + "Range: bytes=1200-\r\n" + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.HeaderInfo.IfRange = "\"v1\""; }), head + accept + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.Cmd = CmdType::Move, in.TargetURI = "/b"; }),
       "MOVE" + head.substr(3) + accept + ct + "URI-header: /b\r\n\r\n"},
      {wire([](TRequestInput& in) { in.Cmd = CmdType::Unlink, in.TargetURI = "/l"; }),
       "UNLINK" + head.substr(3) + accept + ct + "Link: /l\r\nContent-Length: 0\r\n\r\n"},
      // A cookie received from one host goes to that host only (names without regard to case).
      {wire([](TRequestInput& in) { in.HeaderInfo.Cookie = "id=1", in.CookieHost = "UPD.example.net"; }),
       head + accept + "Cookie: id=1\r\n" + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.HeaderInfo.Cookie = "id=1", in.CookieHost = "evil.example"; }),
       head + accept + ct + "\r\n"},
      // Blanks in the target travel as "%20"; a "%" already there stays as it is.
      {wire([](TRequestInput& in) { in.RequestPath = "/Updates/Neue  Version 2%.zip"; }),
       "GET /Updates/Neue%20%20Version%202%.zip HTTP/1.0\r\n" + head.substr(head.find("Host")) + accept + ct + "\r\n"},
      {wire([](TRequestInput& in) { in.Proxy = "cache", in.CurrentURL = "http://upd.example.net/a b"; }),
       "GET http://upd.example.net/a%20b HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\nHost: upd.example.net\r\n" + accept +
           ct + "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first, c.second);

  // A value with a control character is refused before anything is sent.
  const std::pair<void (*)(TRequestInput&), const char*> refused[] = {
      {[](TRequestInput& in) { in.HeaderInfo.Cookie = "a=1\r\nX-Evil: 1"; }, "Cookie"},
      {[](TRequestInput& in) { in.HeaderInfo.Cookie = std::string("a\0b", 3); }, "Cookie"},
      {[](TRequestInput& in) { in.HeaderInfo.LocalProgram = "P\r"; }, "User-Agent"},
      {[](TRequestInput& in) { in.HeaderInfo.Range = "bytes=1-", in.HeaderInfo.IfRange = "\"a\"\r\nX: 1"; }, "If-Range"},
      {[](TRequestInput& in) { in.Host = "h\nX: y"; }, "Host"},
      {[](TRequestInput& in) { in.RequestPath = "/\r\n"; }, "request line"},
      {[](TRequestInput& in) { in.Cmd = CmdType::Copy, in.TargetURI = "/b\n"; }, "URI-header"},
  };
  for (const auto& [change, name] : refused) {
    try {
      wire(change);
      ADD_FAILURE() << name;
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.Message(), std::string("Control characters in the request header line '") + name + "'");
    }
  }
}

TEST(HttpRulesTest, RequestLineAndLengthOfEveryKind) {
  using C = CmdType;
  // Request line (or first line) and announced length; the data length is beyond 32 bits.
  const std::pair<CmdType, const char*> cases[] = {
      {C::Get, "GET /p HTTP/1.0\r\nAccept"},       {C::Options, "OPTIONS /p HTTP/1.0\r\nAccept"},
      {C::Head, "HEAD /p HTTP/1.0\r\nAccept"},     {C::Delete, "DELETE /p HTTP/1.0\r\nAccept"},
      {C::Copy, "COPY /p HTTP/1.0\r\nAccept"},     {C::Move, "MOVE /p HTTP/1.0\r\nAccept"},
      {C::Post, "POST /p HTTP/1.0\r\nAccept"},     {C::Put, "PUT /p HTTP/1.0\r\nAccept"},
      {C::Patch, "PATCH /p HTTP/1.0\r\nAccept"},   {C::Trace, "TRACE /p HTTP/1.0\r\nAccept"},
      {C::Link, "LINK /p HTTP/1.0\r\nAccept"},     {C::Unlink, "UNLINK /p HTTP/1.0\r\nAccept"},
      {C::SendRaw, "Accept"},
  };
  for (const auto& c : cases) {
    TRequestInput in;
    in.Cmd = c.first;
    in.RequestPath = "/p";
    in.DataLength = 5'000'000'000;
    std::string text = RequestHeaderText(BuildRequestHeader(in));
    EXPECT_EQ(text.rfind(c.second, 0), 0u) << text;
    std::size_t at = text.find("Content-Length: ");
    std::string length = at == std::string::npos ? "none" : text.substr(at + 16);
    EXPECT_EQ(length, !CmdHasContentLength(c.first) ? "none"
                      : CmdSendsData(c.first)       ? "5000000000\r\n\r\n"
                                                    : "0\r\n\r\n")
        << text;
  }
  EXPECT_EQ(WritePortion(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(WritePortion(std::string(70000, 'x')).size(), 65535u);
}

TEST(HttpRulesTest, UrlEncode) {
  const char* cases[][2] = {
      {"", ""},
      {"a b&c", "a+b%26c"},
      {"AZaz09", "AZaz09"},
      {"-_.~*", "%2d%5f%2e%7e%2a"},
      {"Größe", "Gr%f6%dfe"},  // Windows-1252 bytes
      {"\n\xff", "%0a%ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c[0]), c[1]) << c[0];
  EXPECT_EQ(UrlEncode(std::string("a\0b", 3)), "a%00b");
}

TEST(HttpRulesTest, UUEncodeLines) {
  std::string bytes46;
  for (int i = 0; i < 46; ++i) bytes46 += static_cast<char>(i);
  struct Case {
    std::string input;
    UUMethods method;
    std::string want;
  };
  const Case cases[] = {
      {"", UUMethods::uuMime, ""},
      {"f", UUMethods::uuMime, "Zg==\r\n"},
      {"fo", UUMethods::uuMime, "Zm8=\r\n"},
      {"foo", UUMethods::uuMime, "Zm9v\r\n"},
      {"foobar", UUMethods::uuMime, "Zm9vYmFy\r\n"},
      {bytes46, UUMethods::uuMime,
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss\r\nLQ==\r\n"},
      {"", UUMethods::uuCode, "`\r\n"},
      {"Cat", UUMethods::uuCode, "#0V%T\r\n`\r\n"},
      {std::string(3, '\0'), UUMethods::uuCode, "#````\r\n`\r\n"},
      {bytes46, UUMethods::uuCode,
       "M``$\"`P0%!@<(\"0H+#`T.#Q`1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r\n!+0``\r\n`\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UUEncode(c.input, c.method), c.want) << static_cast<int>(c.method);
  }
  // Lines joined: the Authorization form of a long credential stays plain Base64.
  EXPECT_EQ(Base64Encode(bytes46),
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLQ==");
}

TEST(HttpRulesTest, StatusAndTransactionCodes) {
  struct Case {
    const char* line;
    int status;  // -1: no status line
    int transaction;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n", 200, 0},
      {"HTTP/1.1 404 Not Found\r\n", 404, 0},
      {"HTTP/1.0 404\r\n", 404, 0},  // the line end is no part of the code
      {"HTTP/1.0 200\n", 200, 0},
      {"HTTP/1.0 200", 200, 0},
      {"HTTP/1.0  200 OK\r\n", 200, 0},
      {"HTTP/1.0 100 Continue\r\n", 100, 0},
      {"HTTP/1.0 abc OK\r\n", -1, 0},
      {"HTTP/1.0 70000 Big\r\n", -1, 0},
      {"HTTP/1.0 99999999999\r\n", -1, 0},
      {"HTTP/1.0 -200 OK\r\n", -1, 0},
      {"HTTP/1.0 099 Low\r\n", -1, 0},
      {"HTTP/1.0 20 OK\r\n", -1, 0},
      {"HTTP/1.0 200OK\r\n", -1, 0},
      {"HTTP/ 200 OK\r\n", -1, 0},
      {"http/1.0 200 OK\r\n", -1, 0},
      {"SSH-2.0-OpenSSH\r\n", -1, 0},
      {"<html>\r\n", -1, 0},
      {"\r\n", -1, 0},
      {"", -1, 0},
      {"220 ready\r\n", -1, 220},
      {"0042x", -1, 42},
      {"12345678901 long", -1, 0},
      {"32767 max", -1, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseStatusLine(c.line).value_or(-1), c.status);
    EXPECT_EQ(ParseTransactionCode(c.line), c.transaction);
  }
}

TEST(HttpRulesTest, HeaderLinesSetCookieLocationLength) {
  struct Case {
    std::string line;
    std::string cookie;
    std::string location;
    long long expected;
    bool hasLength;
    // Content-Range, ETag and Last-Modified as read, joined by "|".
    std::string rangeAndValidators = "||";
  };
  const Case cases[] = {
      {"Set-Cookie: id=42; path=/\r\n", "id=42; path=/", "-", -1, false},
      {"Content-Range: bytes 1200-1999/2000\r\n", "-", "-", -1, false, "bytes 1200-1999/2000||"},
      {"content-range:   bytes */2000  \r\n", "-", "-", -1, false, "bytes */2000||"},
      {"ETag: \"5f3a-7d0\"\r\n", "-", "-", -1, false, "|\"5f3a-7d0\"|"},
      {"ETAG: W/\"x\"\n", "-", "-", -1, false, "|W/\"x\"|"},
      {"Last-Modified: Tue, 08 Dec 2026 19:00:00 GMT\r\n", "-", "-", -1, false, "||Tue, 08 Dec 2026 19:00:00 GMT"},
      {"ETag:\"no blank\"\r\n", "-", "-", -1, false, "||"},
      {"Location: http://b.example.net/x\r\n", "-", "http://b.example.net/x", -1, false},
      // Long values are kept whole: a cut would name another resource.
      {"Location: " + std::string(3000, 'u') + "\r\n", "-", std::string(3000, 'u'), -1, false},
      {"Set-Cookie: " + std::string(3000, 'c') + "\n", std::string(3000, 'c'), "-", -1, false},
      {"Location: \r\n", "-", "", -1, false},
      {"Location:http://x/\r\n", "-", "-", -1, false},
      {"Content-Length: 1234\r\n", "-", "-", 1234, true},
      {"content-LENGTH: 1234\r\n", "-", "-", 1234, true},
      {"Content-Length:  77\r\n", "-", "-", 77, true},
      {"Content-Length: 0\r\n", "-", "-", 0, true},
      {"Content-Length: 5000000000\r\n", "-", "-", 5000000000LL, true},
      {"Content-Length: 99999999999999999999\r\n", "-", "-", 0, false},
      {"Content-Length: none\r\n", "-", "-", 0, false},
      {"Content-Length:\r\n", "-", "-", -1, false},
      {"Content-Type: text/html\r\n", "-", "-", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    TResponseInfo info;
    info.ReceivedCookie = "-";
    info.RedirectLocation = "-";
    info.ExpectedBytes = -1;
    ApplyHeaderLine(c.line, info);
    EXPECT_EQ(info.ReceivedCookie, c.cookie);
    EXPECT_EQ(info.RedirectLocation, c.location);
    EXPECT_EQ(info.ExpectedBytes, c.expected);
    EXPECT_EQ(info.HasLength, c.hasLength);
    EXPECT_EQ(info.ContentRange + "|" + info.ETag + "|" + info.LastModified, c.rangeAndValidators);
  }
}

TEST(HttpRulesTest, ContentRangeAndTheVerdictOnAResumedBody) {
  struct Range {
    const char* value;
    long long first, last, total;  // first -1: refused
  } ranges[] = {
      {"bytes 0-499/1234", 0, 499, 1234},
      {"BYTES 5-9/*", 5, 9, -1},
      {" bytes 5 - 9 / 10 ", 5, 9, 10},
      {"bytes 4999999999-4999999999/5000000000", 4999999999LL, 4999999999LL, 5000000000LL},
      {"bytes 9-5/10", -1, 0, 0},
      {"bytes 5-10/10", -1, 0, 0},
      {"bytes */10", -1, 0, 0},
      {"bytes 5-/10", -1, 0, 0},
      {"items 5-9/10", -1, 0, 0},
      {"bytes=5-9/10", -1, 0, 0},
      {"bytes 5-9", -1, 0, 0},
      {"bytes -5-9/10", -1, 0, 0},
      {"bytes 5-9/99999999999999999999", -1, 0, 0},
      {"", -1, 0, 0},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.value);
    const std::optional<TContentRange> range = ParseContentRange(r.value);
    ASSERT_EQ(range.has_value(), r.first >= 0);
    if (!range) continue;
    EXPECT_EQ(range->First, r.first);
    EXPECT_EQ(range->Last, r.last);
    EXPECT_EQ(range->Total, r.total);
  }

  // Which validator a request for the rest carries.
  auto validator = [](std::string etag, std::string modified) {
    TResponseInfo info;
    info.ETag = std::move(etag);
    info.LastModified = std::move(modified);
    return IfRangeValidator(info);
  };
  const char* date = "Tue, 08 Dec 2026 19:00:00 GMT";
  EXPECT_EQ(validator("\"abc\"", date), "\"abc\"") << "a strong ETag first";
  EXPECT_EQ(validator("W/\"abc\"", date), date) << "a weak one never";
  EXPECT_EQ(validator("W/\"abc\"", ""), "");
  EXPECT_EQ(validator("abc", date), date) << "no quoted tag";
  EXPECT_EQ(validator("", ""), "");
  EXPECT_EQ(validator("\"a\x01\"", ""), "") << "nothing that cannot go onto the wire";

  // 1200 of 2000 bytes kept; the reply to "Range: bytes=1200-".
  using V = TResumeVerdict;
  struct Reply {
    const char* name;
    int status;
    const char* contentRange;
    long long length;  // -1: no Content-Length
    const char* etag;
    const char* modified;
    long long knownTotal;
    const char* kept;  // the point's validator
    V verdict;
  } replies[] = {
      {"the rest, exactly", 206, "bytes 1200-1999/2000", 800, "\"v1\"", "", 2000, "\"v1\"", V::Append},
      {"the rest, no length known before", 206, "bytes 1200-1999/2000", 800, "", "", -1, "\"v1\"", V::Append},
      {"the rest by the date", 206, "bytes 1200-1999/2000", 800, "", date, 2000, date, V::Append},
      {"without Content-Length", 206, "bytes 1200-1999/2000", -1, "\"v1\"", "", 2000, "\"v1\"", V::Append},
      {"range ignored", 200, "", 2000, "\"v1\"", "", 2000, "\"v1\"", V::Whole},
      {"416", 416, "bytes */2000", 0, "", "", 2000, "\"v1\"", V::Refetch},
      {"another start", 206, "bytes 1000-1999/2000", 1000, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"not to the end", 206, "bytes 1200-1499/2000", 300, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"another total", 206, "bytes 1200-2499/2500", 1300, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"an unknown total", 206, "bytes 1200-1999/*", 800, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"a length that does not fit", 206, "bytes 1200-1999/2000", 900, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"no Content-Range", 206, "", 800, "\"v1\"", "", 2000, "\"v1\"", V::Refetch},
      {"another ETag", 206, "bytes 1200-1999/2000", 800, "\"v2\"", "", 2000, "\"v1\"", V::Refetch},
      {"another date", 206, "bytes 1200-1999/2000", 800, "", "Wed, 09 Dec 2026 10:00:00 GMT", 2000, date, V::Refetch},
      {"no validator kept, the range fits", 206, "bytes 1200-1999/2000", 800, "\"v9\"", "", 2000, "", V::Append},
      {"a redirection or an error", 302, "", 10, "", "", 2000, "\"v1\"", V::Other},
  };
  for (const Reply& r : replies) {
    SCOPED_TRACE(r.name);
    TResponseInfo info;
    info.ContentRange = r.contentRange;
    info.HasLength = r.length >= 0;
    info.ExpectedBytes = r.length >= 0 ? r.length : 0;
    info.ETag = r.etag;
    info.LastModified = r.modified;
    EXPECT_EQ(JudgeResumeReply({1200, r.kept, r.knownTotal}, r.status, info), r.verdict);
  }
}

// Feeds `bytes` in pieces of `step` bytes (0 = cut once at `cut`), as the socket delivers them.
std::size_t FeedInPieces(TResponseHeaderReader& reader, const std::string& bytes, std::size_t step,
                         std::size_t cut) {
  std::size_t used = 0;
  std::vector<std::string> pieces;
  if (step == 0) {
    pieces = {bytes.substr(0, cut), bytes.substr(cut)};
  } else {
    for (std::size_t i = 0; i < bytes.size(); i += step) pieces.push_back(bytes.substr(i, step));
  }
  for (const std::string& piece : pieces) {
    if (reader.Done()) break;
    used += reader.Feed(piece);
  }
  return used;
}

TEST(HttpRulesTest, ResponseHeaderReadFromPieces) {
  const std::string header =
      "HTTP/1.0 302 Found\r\nSet-Cookie: id=1\r\nLocation: http://b.example.net/x\r\n"
      "Content-Length: 1234\r\nServer: test\r\n\r\n";
  const std::string bytes = header + "BODY\r\n\r\nmore";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      if (step != 0 && cut != 0) continue;
      SCOPED_TRACE(testing::Message() << "cut " << cut << " step " << step);
      TResponseHeaderReader reader;
      std::size_t used = FeedInPieces(reader, bytes, step, cut);
      ASSERT_TRUE(reader.Done());
      EXPECT_EQ(used, header.size());
      EXPECT_EQ(reader.HeaderText(), header);
      EXPECT_EQ(reader.StatusLine(), "HTTP/1.0 302 Found\r\n");
      EXPECT_EQ(reader.Info().ReplyCode, 302);
      EXPECT_EQ(reader.Info().ReceivedCookie, "id=1");
      EXPECT_EQ(reader.Info().RedirectLocation, "http://b.example.net/x");
      EXPECT_EQ(reader.Info().ExpectedBytes, 1234);
    }
  }
}

TEST(HttpRulesTest, ResponseHeaderEnds) {
  std::string lines999, big;
  for (int i = 0; i < 999; ++i) lines999 += "X: y\r\n";
  for (int i = 0; i < 18; ++i) big += "X-Big: " + std::string(60000, 'b') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool close;
    std::size_t used;
    std::string header;
    int code;
    const char* error;  // raised by Feed or Close
  };
  const Case cases[] = {
      {"bare LF lines", "HTTP/1.0 404 Not Found\nX: y\n\nerr", false, 29,
       "HTTP/1.0 404 Not Found\nX: y\n\n", 404, nullptr},
      {"status without reason", "HTTP/1.0 404\r\n\r\n", false, 16, "HTTP/1.0 404\r\n\r\n", 404,
       nullptr},
      {"open without blank line", "HTTP/1.0 200 OK\r\nA: b\r\n", false, 23,
       "HTTP/1.0 200 OK\r\nA: b\r\n", 200, "(waits)"},
      {"1000 lines", "HTTP/1.0 200 OK\r\n" + lines999.substr(6) + "\r\n", false,
       17 + 998 * 6 + 2, "", 200, nullptr},
      {"blank first line", "\r\nA: b\r\n\r\n", false, 2, "", 0, kNoStatusText},
      {"not HTTP", "<html><body>\n", false, 13, "", 0, kNoStatusText},
      {"interim status only", "HTTP/1.1 100 Continue\r\n\r\n", false, 23, "", 0,
       kInterimStatusText},
      {"closed after a header line", "HTTP/1.0 200 OK\r\nA: b\r\n", true, 23, "", 200,
       kHeaderCutText},
      {"closed inside a line", "HTTP/1.0 200 OK\r\nContent-Length: 12", true, 35, "", 200,
       kHeaderCutText},
      {"closed inside the status line", "HTTP/1.0 200 O", true, 14, "", 200, kHeaderCutText},
      {"closed at once", "", true, 0, "", 0, kNoStatusText},
      {"1001 lines", "HTTP/1.0 200 OK\r\n" + lines999 + "\r\n", false, 0, "", 200,
       kHeaderTooManyLinesText},
      {"over 1 MiB", "HTTP/1.0 200 OK\r\n" + big + "\r\n", false, 0, "", 200, kHeaderTooLargeText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TResponseHeaderReader reader;
    try {
      // In pieces, as a socket delivers them.
      std::size_t used = 0;
      for (std::size_t at = 0; at < c.bytes.size() && !reader.Done(); at += 4096) {
        used += reader.Feed(std::string_view(c.bytes).substr(at, 4096));
      }
      if (c.close) reader.Close();
      // An open connection without the blank line leaves the reader waiting for more.
      const bool waits = c.error && std::string(c.error) == "(waits)";
      EXPECT_TRUE(!c.error || waits);
      EXPECT_EQ(used, c.used);
      EXPECT_EQ(reader.Done(), !waits);
      if (!c.header.empty()) EXPECT_EQ(reader.HeaderText(), c.header);
    } catch (const EHttpError& e) {
      ASSERT_NE(c.error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.error);
      // What came is kept, within the bounds.
      EXPECT_LE(reader.HeaderText().size(), kMaxReplyHeaderBytes);
    }
    EXPECT_EQ(reader.Info().ReplyCode, c.code);
  }
}

TEST(HttpRulesTest, BodyLengthByRequestAndStatus) {
  TResponseInfo announced;
  announced.HasLength = true;
  announced.ExpectedBytes = 1000;
  TResponseInfo none;
  const std::tuple<CmdType, int, const TResponseInfo*, long long> cases[] = {
      {CmdType::Get, 200, &announced, 1000}, {CmdType::Get, 404, &announced, 1000},
      {CmdType::Get, 200, &none, -1},        {CmdType::Head, 200, &announced, 0},
      {CmdType::Get, 204, &announced, 0},    {CmdType::Get, 304, &none, 0},
      {CmdType::Post, 302, &none, -1},
  };
  for (const auto& [cmd, code, info, want] : cases) {
    EXPECT_EQ(BodyLengthFor(cmd, code, *info).value_or(-1), want) << code;
  }
  EXPECT_EQ(ShortBodyText(300, 1000), "Reply body ended after 300 of 1000 bytes");
}

TEST(HttpRulesTest, HeaderLineLimitIs64KiB) {
  const std::string status = "HTTP/1.0 200 OK\r\n";
  // Exactly 65,536 bytes with the line end still fit the buffer.
  std::string fits = "X-Pad: " + std::string(65536 - 7 - 2, 'a') + "\r\n";
  ASSERT_EQ(fits.size(), 65536u);
  TResponseHeaderReader ok;
  std::string bytes = status + fits + "\r\n";
  EXPECT_EQ(ok.Feed(bytes), bytes.size());
  EXPECT_TRUE(ok.Done());

  for (std::size_t step : {std::size_t{1000}, std::size_t{65536}, std::size_t{200000}}) {
    SCOPED_TRACE(step);
    TResponseHeaderReader reader;
    std::string longLine = status + "X-Pad: " + std::string(65536 - 7 - 1, 'a') + "\r\n\r\n";
    try {
      for (std::size_t i = 0; i < longLine.size(); i += step) reader.Feed(longLine.substr(i, step));
      ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.Message(), "Reply line longer than 65536 bytes");
    }
  }
}

TEST(HttpRulesTest, LineSplitterTakesNothingBehindTheLine) {
  TLineSplitter s;
  EXPECT_EQ(s.Feed("HTTP/1.0 200 OK"), 15u);
  EXPECT_EQ(s.state(), TLineSplitter::State::NeedMore);
  EXPECT_EQ(s.Feed("\r\nNext: line\r\n"), 2u);
  EXPECT_EQ(s.state(), TLineSplitter::State::LineReady);
  EXPECT_EQ(s.Feed("Next"), 0u);  // a ready line blocks further input
  EXPECT_EQ(s.TakeLine(), "HTTP/1.0 200 OK\r\n");
  EXPECT_EQ(s.TakeLine(), "");
  EXPECT_EQ(s.Feed("Next"), 4u);
  s.Close();
  EXPECT_EQ(s.TakeLine(), "Next");
  EXPECT_EQ(s.state(), TLineSplitter::State::LineReady);
  EXPECT_EQ(s.TakeLine(), "");  // a closed connection reads as empty lines

  TLineSplitter small(4);
  EXPECT_EQ(small.Feed("abc\n"), 4u);
  EXPECT_EQ(small.TakeLine(), "abc\n");
  EXPECT_EQ(small.Feed("abcdef"), 4u);
  EXPECT_EQ(small.state(), TLineSplitter::State::TooLong);
  EXPECT_EQ(small.Feed("\n"), 0u);
}

TEST(HttpRulesTest, ReplyDecisions) {
  // Flags: Success, Failure, takes Location, Redirect, Authentication, Repeat.
  const std::pair<int, const char*> cases[] = {
      {0, "S....."},   {200, "S....."}, {298, "S....."}, {299, ".....R"},
      {300, "..LD.R"}, {302, "..LD.R"}, {303, "...D.R"}, {398, "...D.R"},
      {399, ".....R"}, {400, ".F...."}, {401, ".F..A."}, {404, ".F...."},
  };
  for (const auto& c : cases) {
    TReplyDecision d = DecideReply(c.first);
    std::string flags = {d.Success ? 'S' : '.',      d.Failure ? 'F' : '.',
                         d.TakeLocation ? 'L' : '.', d.Redirect ? 'D' : '.',
                         d.AuthNeeded ? 'A' : '.',   d.Repeat ? 'R' : '.'};
    EXPECT_EQ(flags, c.second) << c.first;
  }
}

TEST(HttpRulesTest, RedirectTargetsAndHopLimit) {
  const std::tuple<const char*, const char*, int, const char*> cases[] = {
      {"http://b.example.net/x", "a", 80, "http://b.example.net/x"},
      {"Updates.ini", "a.example.net", 80, "http://a.example.net/Updates.ini"},
      {"/abs/path", "a", 8080, "/abs/path"},
      {"/a?t=12:30", "a", 8080, "/a?t=12:30"},
      // A relative name with a "/" is no host name either.
      {"sub/x", "a.example.net", 80, "http://a.example.net/sub/x"},
      {"sub:1/x", "a.example.net", 80, "http://a.example.net/sub:1/x"},
      {"//b.example.net/x", "a", 8080, "http://b.example.net/x"},
      {"ftp://f/x", "a", 80, "ftp://f/x"},  // refused when it is parsed
      // A server on another port keeps it for a relative Location.
      {"Updates.ini", "a.example.net", 8080, "http://a.example.net:8080/Updates.ini"},
      {"http://b/x", "a", 8080, "http://b/x"},
  };
  for (const auto& [url, host, port, want] : cases) {
    EXPECT_EQ(ResolveRedirectURL(url, host, port), want);
  }
  // From a secure request: relative targets stay secure, on 443 unless the server had another
  // port; whether a target may be followed at all.
  const std::tuple<const char*, int, const char*, bool> secure[] = {
      {"Updates.ini", 443, "https://a/Updates.ini", true},
      {"Updates.ini", 8443, "https://a:8443/Updates.ini", true},
      {"//b/x", 443, "https://b/x", true},
      {"/x", 443, "/x", true},
      {"HTTPS://b/x", 443, "HTTPS://b/x", true},
      {"http://b/x", 443, "http://b/x", false},
      {"Http://b/x", 443, "Http://b/x", false},
      {"ftp://b/x", 443, "ftp://b/x", false},
  };
  for (const auto& [url, port, want, allowed] : secure) {
    SCOPED_TRACE(url);
    const std::string next = ResolveRedirectURL(url, "a", port, true);
    EXPECT_EQ(next, want);
    EXPECT_EQ(RedirectAllowed(true, next), allowed);
    EXPECT_TRUE(RedirectAllowed(false, next));  // from http anything goes, https included
  }
  try {
    ResolveRedirectURL("", "a", 80);  // a redirection without a Location
    ADD_FAILURE() << "empty Location taken";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Message(), "Redirection without a Location");
  }

  TRedirectLimit limit;
  for (int i = 0; i < 20; ++i) limit.CountHop();
  try {
    limit.CountHop();
    ADD_FAILURE() << "no error after 21 hops";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Message(), "Too many redirections (more than 20)");
  }
}

TEST(HttpRulesTest, CertificateChainVerdicts) {
  using namespace chain;
  // Chain error status, policy error, verdict.
  const std::tuple<std::uint32_t, std::uint32_t, TTlsFault> cases[] = {
      {0, 0, TTlsFault::None},
      // Revocation that could not be checked is no fault, neither in the chain nor in the policy.
      {kRevocationUnknown | kOfflineRevocation, 0, TTlsFault::None},
      {kRevocationUnknown, kPolicyNoRevocationCheck, TTlsFault::None},
      {kOfflineRevocation, kPolicyRevocationOffline, TTlsFault::None},
      // An incomplete chain that the policy let pass, and any other bit.
      {0x00010000, 0, TTlsFault::Untrusted},
      {0x00000008, 0, TTlsFault::Untrusted},
      {0x00000020, kPolicyUntrustedRoot, TTlsFault::Untrusted},
      {0, kPolicyUntrustedRoot, TTlsFault::Untrusted},
      {0, 0x800B010E, TTlsFault::Untrusted},  // a policy that stopped at revocation
      {kRevocationUnknown, kPolicyNameMismatch, TTlsFault::OtherName},
      {kNotTimeValid | kRevocationUnknown, kPolicyExpired, TTlsFault::Expired},
      {kNotTimeValid, kPolicyNameMismatch, TTlsFault::Expired},
      {kRevoked, 0, TTlsFault::Revoked},
      {0, kPolicyRevoked, TTlsFault::Revoked},
      {kRevoked | kNotTimeValid, kPolicyNameMismatch, TTlsFault::Revoked},
  };
  for (const auto& [status, policy, want] : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << status << " " << policy);
    EXPECT_EQ(ChainFault(status, policy), want);
  }
  EXPECT_EQ(TunnelRequestText("upd.example.net", 443),
            "CONNECT upd.example.net:443 HTTP/1.0\r\nHost: upd.example.net:443\r\n\r\n");
  EXPECT_EQ(ETlsError(TTlsFault::OtherName, "upd.example.net", "").Message(),
            "Certificate of 'upd.example.net' names another host");
}

TEST(HttpRulesTest, SocketErrorTexts) {
  const std::pair<int, const char*> cases[] = {
      {10061, "10061:Connection refused"},
      {10004, "10004:Interrupted system call"},
      {10049, "10049:Can't assign requested address"},
      {10093, "10093:Successful WSAStartup not yet performed"},
      {11004, "11004:Valid name, no data record of requested type"},
      {10010, "Unknown Error No. 10010"},
      {0, "Unknown Error No. 0"},
      {-1, "Unknown Error No. -1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.first), c.second);

  const auto& table = SocketErrorTable();
  ASSERT_EQ(table.size(), 51u);
  EXPECT_EQ(table.back().Number, 0);
  EXPECT_STREQ(table.back().Text, "Unrecognized error code");
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    EXPECT_LE(std::string(table[i].Text).size(), 51u) << table[i].Number;
    if (i > 0) EXPECT_LT(table[i - 1].Number, table[i].Number);
  }

  const std::pair<int, bool> raised[] = {{10035, false}, {10000, false}, {0, false},
                                         {10001, true},  {10057, true},  {11001, true}};
  for (const auto& r : raised) EXPECT_EQ(IsRaisedSocketError(r.first), r.second) << r.first;
  EXPECT_FALSE(IsRaisedSocketError(10057, 10057));
}

}  // namespace
}  // namespace net
