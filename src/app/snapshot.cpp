// The `s` key's picture.
#include "app/snapshot.h"

#include <ctime>
#include <filesystem>

#include "app/colour_choice.h"
#include "app/png_io.h"

// Names a PNG for the current local second, finds a name not yet taken and writes the surface with
// the view's details. The name is printed only after the write succeeds.
bool SaveSnapshot(SDL_Surface* surface, const ViewModel& view, FILE* out, FILE* err) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "mandel-%Y%m%d-%H%M%S", &local);
  std::string name = std::string(stamp) + ".png";
  for (int i = 2; std::filesystem::exists(name); ++i)
    name = std::string(stamp) + "-" + std::to_string(i) + ".png";
  std::string error;
  if (!WritePng(name, surface, ViewCommandLine(view.Place()), view.CurIter(), view.ColorID(),
                ColouringOf(view), error)) {
    std::fprintf(err, "mandel: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "%s\n", name.c_str());
  // Flushed so that a reader of a buffered out sees the name at once.
  std::fflush(out);
  return true;
}
