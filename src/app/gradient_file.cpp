// Reading the -g file, and the messages of gradients that cannot be read.
#include "app/gradient_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/excerpt.h"

// Turns a gradient file into text held in the settings, and a failure into a single line.
// LoadGradient reads the bytes and passes them to ReadGradientText, which parses them and has
// GradientProblem word a refusal; only a gradient that parsed is written back to the settings.
std::string GradientProblem(const colour::GgrError& error) {
  std::string out;
  if (error.line > 0) out = "line " + std::to_string(error.line) + ": ";
  out += error.what;
  // A message ending in " not" is incomplete without its object, so even an empty text is quoted
  // after it.
  if (!error.text.empty() || error.what.ends_with(" not")) out += " `" + Excerpt(error.text) + "'";
  return out;
}

bool ReadGradientText(std::string_view text, const std::string& name, colour::Gradient& out,
                      std::string& error) {
  colour::GgrError problem;
  // Parsed into a local, so out keeps its value when the text is refused.
  colour::Gradient g;
  if (!colour::ReadGgr(text, g, problem)) {
    error = Excerpt(name, kNameExcerptLength) + ": " + GradientProblem(problem);
    return false;
  }
  if (g.name.empty()) g.name = std::filesystem::path(name).filename().string();
  out = std::move(g);
  return true;
}

bool LoadGradient(Settings& s, FILE* err) {
  const std::string shown = Excerpt(s.gradientFile, kNameExcerptLength);
  FILE* f = std::fopen(s.gradientFile.c_str(), "rb");
  std::string error;
  std::string text;
  if (f == nullptr) {
    error = shown + ": " + std::strerror(errno);
  } else {
    // One byte past the limit, so that the reader sees a file that is too long.
    text.resize(colour::kMaxGgrBytes + 1);
    // Cleared so that a read error which sets no errno is reported as EIO, not as some earlier
    // failure.
    errno = 0;
    text.resize(std::fread(text.data(), 1, text.size(), f));
    if (std::ferror(f)) error = shown + ": " + std::strerror(errno != 0 ? errno : EIO);
    std::fclose(f);
  }
  colour::Gradient g;
  if (error.empty() && ReadGradientText(text, s.gradientFile, g, error)) {
    s.gradientText = colour::WriteGgr(g);
    return true;
  }
  std::fprintf(err, "mandel: %s\n", error.c_str());
  return false;
}
