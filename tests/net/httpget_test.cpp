// Tests of httpget.exe as a process: what it prints, its exit code, the file it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/NetTestSupport.h"

namespace {

using namespace net_test;

struct TRunResult {
  DWORD exitCode = 999;
  std::string output;  // stdout and stderr
};

// Starts httpget.exe (beside this test program) with `arguments` and waits for it.
TRunResult RunHttpget(const std::string& arguments) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string exe = self;
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "httpget.exe";
  const std::string outName = ScratchFile("httpget.out");
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileA(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string commandLine = "\"" + exe + "\" " + arguments;
  TRunResult run;
  if (CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(out);
  run.output = ReadWhole(outName);
  return run;
}

// The output's lines without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Each case as a process: its exit code, what it prints (the status line, the messages on stderr,
// the byte count), and FILE afterwards: replaced on success only.
TEST(HttpgetTest, PrintsStatusBytesAndSecondsAndExitsByResult) {
  struct Case {
    std::string url;  // after the server's address, or whole when it starts with "http"
    DWORD exitCode;
    std::vector<std::string> lines;  // the starts of the output's lines, in order
    std::string file;                // the file afterwards
  };
  const std::string page = "<html><body>Error 404</body></html>";
  const std::string left = "httpget: FILE left as it was";
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  std::vector<Case> cases = {
      {"/file?size=100000", 0, {"HTTP/1.0 200 OK", "100000 bytes in "}, Pattern(100000)},
      {"/file?size=5000&keep=30", 0, {"HTTP/1.0 200 OK", "5000 bytes in "}, Pattern(5000)},
      {"/noreason", 0, {"HTTP/1.0 200", "9 bytes in "}, "no reason"},
      {"/status?code=404", 1, {"HTTP/1.0 404 Something", left, "35 bytes in "}, "old"},
      {"/status?code=399", 2, {"httpget: Too many redirections (more than 20)", left, "35 bytes"},
       "old"},
      {"/close-body", 2,
       {"httpget: the server closed the connection before the whole body had come (Reply body "
        "ended after 300 of 1000 bytes)",
        left, "300 bytes in "},
       "old"},
      {"/raw?reset=1&b=HTTP/1.0%20200%20OK%0D%0A%0D%0Apartial", 2,
       {"httpget: the server broke off the connection, 7 bytes of the body received (10054:"
        "Connection reset by peer)",
        left, "7 bytes in "},
       "old"},
      {"/close-header", 2,
       {"httpget: the server closed the connection before the reply header was complete "
        "(Connection closed inside the reply header)",
        left},
       "old"},
      {"/raw?b=", 2, {"httpget: Reply without a valid HTTP status line", left, "0 bytes in "}, "old"},
      {"/redirect?to=", 2, {"httpget: Redirection without a Location", left}, "old"},
      {"/redirect?to=ftp://localhost/x", 2, {"httpget: URL scheme 'ftp' is not supported", left},
       "old"},
      {"/raw?b=HTTP/1.0%2099999999999%0D%0A%0D%0Abody", 2,
       {"httpget: Reply without a valid HTTP status line", left}, "old"},
      {"/redirect?to=/a%3Ft%3D12:30", 0, {"HTTP/1.0 200 OK", "7 bytes in "}, "path /a"},
      // Oversized headers end the process at once, with the error.
      {"/manylines?n=1000000", 2, {"httpget: Reply header with more than 1000 lines", left}, "old"},
      {"/bigheader", 2, {"httpget: Reply header larger than 1 MiB", left}, "old"},
      {"/stall?after=1000&secs=30", 2,
       {"httpget: time-out: the server sent nothing for 10 s while the body was received, 1000 "
        "bytes of the body received (Socket send aborted)",
        left, "1000 bytes in "},
       "old"},
      {closed + "/x", 2,
       {"httpget: no connection to 127.0.0.1:" + std::to_string(ClosedPort()) +
            " (Connection Failed)",
        left, "0 bytes in "},
       "old"},
      // A password from the URL is never printed, even where the message would carry it.
      {"http://anna:x46A0@localhost:x46A0/", 2,
       {"httpget: '***' is not a valid port (1 to 65535)", left}, "old"},
  };
  // Over TLS: the same body bytes, also in segments of a few bytes, a reset and a short body as
  // over plain http; every refused certificate and handshake keeps FILE.
  const std::string tls = SecureURL("TLS");
  const std::vector<Case> secure = {
      {tls + "/file?size=300000", 0, {"HTTP/1.0 200 OK", "300000 bytes in "}, Pattern(300000)},
      {SecureURL("TLS_SEGMENTED") + "/file?size=3000", 0, {"HTTP/1.0 200 OK", "3000 bytes in "}, Pattern(3000)},
      {tls + "/nolength?size=5000", 0, {"HTTP/1.0 200 OK", "5000 bytes in "}, Pattern(5000)},
      {BaseURL() + "/redirect?to=" + tls + "/file%3Fsize%3D1000", 0, {"HTTP/1.0 200 OK", "1000 bytes"}, Pattern(1000)},
      {tls + "/redirect?to=" + BaseURL() + "/file", 2, {"httpget: Redirection from https to http refused", left},
       "old"},
      {tls + "/raw?reset=1&b=HTTP/1.0%20200%20OK%0D%0A%0D%0Apartial", 2,
       {"httpget: the server broke off the connection, 7 bytes of the body received (10054:", left}, "old"},
      {tls + "/close-body", 2,
       {"httpget: the server closed the connection before the whole body had come (Reply body "
        "ended after 300 of 1000 bytes)", left}, "old"},
      {SecureURL("TLS_OTHERNAME") + "/file", 2, {"httpget: Certificate of 'localhost' names another host", left},
       "old"},
      {SecureURL("TLS_UNTRUSTED") + "/file", 2, {"httpget: Certificate of 'localhost' is not trusted", left}, "old"},
      {SecureURL("TLS_EXPIRED") + "/file", 2,
       {"httpget: Certificate of 'localhost' has expired or is not yet valid", left}, "old"},
      {SecureURL("TLS13") + "/file", 2, {"httpget: TLS handshake with 'localhost' failed", left, "0 bytes"}, "old"},
  };
  if (TestCaTrusted()) cases.insert(cases.end(), secure.begin(), secure.end());
  const std::string file = ScratchFile("httpget.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WriteWhole(file, "old");
    const std::string url = c.url.rfind("http", 0) == 0 ? c.url : BaseURL() + c.url;
    TRunResult run = RunHttpget("\"" + url + "\" \"" + file + "\"");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), c.lines.size()) << run.output;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string want = c.lines[i];
      const std::size_t at = want.find("FILE");
      if (at != std::string::npos) want.replace(at, 4, file);
      EXPECT_EQ(lines[i].substr(0, want.size()), want) << run.output;
    }
    EXPECT_EQ(ReadWhole(file), c.file);
    // No temporary file stays behind beside FILE.
    WIN32_FIND_DATAA found;
    const std::string folder = file.substr(0, file.find_last_of('\\') + 1);
    HANDLE search = FindFirstFileA((folder + "htg*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
  EXPECT_EQ(RunHttpget("only-one-argument").exitCode, 3u);
  EXPECT_EQ(RunHttpget("\"\" " + file).exitCode, 3u);
  // A device is written directly.
  EXPECT_EQ(RunHttpget(BaseURL() + "/file?size=1000 NUL").exitCode, 0u);
}

}  // namespace
