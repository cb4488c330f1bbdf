// Scratch space for the program's tests: a directory of their own, a stream for the
// messages, and pictures read back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/png_io.h"

namespace testutil {

// Everything written to a stream, read back.
inline std::string Contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// A picture written by the program: what it carries, and its pixels as words 0x00RRGGBB.
struct Picture {
  PictureInfo info;
  std::vector<std::uint32_t> pixels;
};

inline Picture ReadBack(const std::string& path) {
  Picture p;
  std::string error;
  EXPECT_TRUE(ReadPicture(path, p.info, p.pixels, error)) << error;
  EXPECT_TRUE(ReadPictureInfo(path, p.info, error)) << error;
  return p;
}

// A fixture with a directory of its own under /tmp (prefix.XXXXXX), removed afterwards,
// and err_, a stream for the messages. Whatever SetUp did not make, TearDown leaves.
class ScratchTest : public ::testing::Test {
 protected:
  explicit ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    std::string name = "/tmp/" + prefix_ + ".XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
    err_ = std::tmpfile();
    ASSERT_NE(err_, nullptr);
  }
  void TearDown() override {
    if (err_ != nullptr) std::fclose(err_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  FILE* err_ = nullptr;

 private:
  std::string prefix_;
};

}  // namespace testutil
