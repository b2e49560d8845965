#pragma once
// A real HTTPS server for native tests (tests/support/https_server.py), with a certificate made
// at test time: `ca` is the file a client must trust.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace ulmio::testing {

class HttpsServer {
 public:
  // Makes the certificate in `dir` and starts the server; call inside ASSERT_NO_FATAL_FAILURE.
  void start(const std::filesystem::path& dir) {
    const auto cert = (dir / "cert.pem").string();
    const auto key = (dir / "key.pem").string();
    const std::string req =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(req.c_str()), 0);
    ca = cert;

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
#ifdef ULMIO_TEST_SUPPORT_DIR
    // __FILE__ is relative to the build folder when the compiler runs through ccache.
    const std::string script = std::string(ULMIO_TEST_SUPPORT_DIR) + "/https_server.py";
#else
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "https_server.py").string();
#endif
    const char* argv[] = {"/usr/bin/python3", script.c_str(), cert.c_str(), key.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    port = std::atoi(line);
    ASSERT_GT(port, 0);
  }
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }

  pid_t pid = -1;
  int port = 0;
  std::filesystem::path ca;
};

}  // namespace ulmio::testing
