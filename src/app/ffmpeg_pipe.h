// The ffmpeg program fed raw frames on a pipe: found on PATH before any work, started with
// an argument vector (never through a shell, so that no file name can change the command),
// in a process group of its own so that the terminal's Ctrl-C reaches only this program.
// POSIX only; no SDL, no model.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The full path of an executable `program` (a name looked up on PATH, or a path with a
// slash); empty when there is none.
std::string FindProgram(const std::string& program);

class FfmpegPipe {
 public:
  FfmpegPipe() = default;
  ~FfmpegPipe();  // ends the program if still running
  FfmpegPipe(const FfmpegPipe&) = delete;
  FfmpegPipe& operator=(const FfmpegPipe&) = delete;

  // Starts argv[0] (a full path) with argv, its standard input a pipe from this process.
  // False with error.
  bool Start(const std::vector<std::string>& argv, std::string& error);
  // Writes all n bytes; false with error when the program has gone (it stopped reading).
  bool Write(const void* data, std::size_t n, std::string& error);
  // Closes the pipe and waits for the program; false with error unless it ended with 0.
  bool Finish(std::string& error);
  // Ends the program at once (SIGTERM) and waits for it.
  void Stop();

 private:
  // How the program ended, for a message.
  std::string Ended(int status) const;
  pid_t pid_ = -1;
  int fd_ = -1;
};
