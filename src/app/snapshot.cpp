// The `s` key's picture.
#include "app/snapshot.h"

#include <ctime>
#include <filesystem>

#include "colour/ggr.h"

bool SaveSnapshot(SDL_Surface* surface, const std::string& viewLine, int count, int palette,
                  const PictureColouring& colouring, FILE* out, FILE* err) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "mandel-%Y%m%d-%H%M%S", &local);
  std::string name = std::string(stamp) + ".png";
  for (int i = 2; std::filesystem::exists(name); ++i)
    name = std::string(stamp) + "-" + std::to_string(i) + ".png";
  std::string error;
  if (!WritePng(name, surface, viewLine, count, palette, colouring, error)) {
    std::fprintf(err, "mandel: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "%s\n", name.c_str());
  std::fflush(out);
  return true;
}

PictureColouring ColouringOf(const ViewModel& model) {
  PictureColouring out{colour::NameOf(model.GetColouring()), ""};
  if (const colour::GradientSet* set = model.Gradients())
    out.gradient = colour::WriteGgr(set->At(model.GradientID()));
  return out;
}
