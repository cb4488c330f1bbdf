// What the picture reader and writer share.
#include "app/png_job.h"

#include <cerrno>
#include <cstring>

#include "app/excerpt.h"

void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  // A reason given already, by a read that failed, stands.
  if (job->message[0] == '\0') {
    // A failed write leaves errno; libpng's own text ("Write Error") says less.
    const bool byErrno = !job->reading && errno != 0;
    std::snprintf(job->message, sizeof job->message, "%s",
                  byErrno ? std::strerror(errno) : message);
  }
  png_longjmp(png, 1);
}

std::string Named(const std::string& name) { return Excerpt(name, kNameExcerptLength); }
