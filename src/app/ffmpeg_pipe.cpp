// FfmpegPipe: posix_spawn with a pipe on standard input.
#include "app/ffmpeg_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

// Finds a program on PATH, spawns it with a pipe as its standard input, and feeds that pipe until
// it is closed or the child is ended. The state between calls is pid_ and fd_, where -1 means no
// child left to wait for and no open write end. Start comes first, then the Writes, then Finish
// for the verdict; Stop, which the destructor also runs, ends whatever is left and does nothing
// after a completed Finish.
extern char** environ;

namespace {

bool Executable(const std::string& path) {
  struct stat st;
  // Directories usually pass the X_OK test too, so the regular file test has to rule them out.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) return Executable(program) ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  // The bound is inclusive so that an empty last entry counts: for "/a:" the second round starts
  // at 3, the size, and gives an empty dir, searched as the current directory.
  while (at <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    std::string dir = dirs.substr(at, colon - at);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (Executable(candidate)) return candidate;
    at = colon + 1;
  }
  return "";
}

FfmpegPipe::~FfmpegPipe() { Stop(); }

bool FfmpegPipe::Start(const std::vector<std::string>& argv, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy; the originals close at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, and default handling of the signals this program ignores or
  // catches while a movie is made.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn returns the error number instead of setting errno, so the message below is made
  // from failed.
  const int failed = posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the read end. Were this one left open, a write after the child's
  // death would fill the pipe and block instead of failing with EPIPE.
  close(fds[0]);
  if (failed != 0) {
    close(fds[1]);
    pid_ = -1;
    error = argv[0] + ": " + std::strerror(failed);
    return false;
  }
  fd_ = fds[1];
  return true;
}

bool FfmpegPipe::Write(const void* data, std::size_t n, std::string& error) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = write(fd_, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      const int why = errno;
      // A program that stopped reading has most likely ended: say how.
      close(fd_);
      fd_ = -1;
      int status = 0;
      // Waiting here collects the child and clears pid_, so a later Finish returns false at once
      // and leaves this error text in place.
      if (why == EPIPE && waitpid(pid_, &status, 0) == pid_) {
        pid_ = -1;
        error = Ended(status);
      } else {
        error = std::strerror(why);
      }
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool FfmpegPipe::Finish(std::string& error) {
  // Closing the write end is what gives the child its end of input; waiting first could hang both
  // processes.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ < 0) return false;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = Ended(status);
  return false;
}

void FfmpegPipe::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string FfmpegPipe::Ended(int status) const {
  if (WIFEXITED(status))
    return "ffmpeg stopped with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  return "ffmpeg stopped";
}
