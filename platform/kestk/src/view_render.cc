#include "kestk/view_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestk/view.h"

namespace kestk {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Writes `bytes` to `path` through a new file beside it that replaces
// `path` once it is complete, so that `path` is never seen half written.
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         std::string* error) {
  std::string name = path + ".XXXXXX";
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, path + ": cannot create a file: " + ErrnoText(errno));
    return false;
  }
  name = templ.data();
  size_t done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) {
    // mkostemp makes the file private to its owner; give it the permissions
    // of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(name.c_str(), 0666 & ~mask);
    if (::rename(name.c_str(), path.c_str()) != 0) failure = errno;
  }
  if (failure != 0) {
    ::unlink(name.c_str());
    SetError(error, path + ": cannot write the file: " + ErrnoText(failure));
    return false;
  }
  return true;
}

// The reason a context could not be made for `page`.
std::string BadPage(const PageSetup& page) {
  char text[128];
  std::snprintf(text, sizeof(text),
                "cannot make a page of %u x %u pixels at %g dpi", page.width,
                page.height, static_cast<double>(page.dpi));
  return text;
}

// Renders into a new vector document (PDF or SVG) written to `path`.
bool RenderToVector(View& view, const PageSetup& page, RenderMedium medium,
                    const std::string& path, bool pdf, std::string* error) {
  if (path.empty()) {
    SetError(error, "no output file named");
    return false;
  }
  std::unique_ptr<kestcontext::Context2D> context =
      pdf ? kestcontext::Context2D::CreatePdf(path, page.width, page.height,
                                              page.dpi)
          : kestcontext::Context2D::CreateSvg(path, page.width, page.height,
                                              page.dpi);
  if (!context) {
    SetError(error, path + ": " + BadPage(page));
    return false;
  }
  view.Draw(MakePipeline(page, medium), *context);
  std::string reason;
  if (!context->Finish(&reason)) {
    SetError(error, reason.empty() ? path + ": cannot write the file" : reason);
    return false;
  }
  return true;
}

}  // namespace

kgeom::Pipeline MakePipeline(const PageSetup& page, RenderMedium medium) {
  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(page.width, page.height);
  pipeline.SetResolution(page.dpi);
  if (medium == RenderMedium::kPaper) {
    pipeline.SetPrinting(true);
    pipeline.SetPrintSize(page.width, page.height);
    pipeline.SetPrintOffset(page.print_offset_x, page.print_offset_y);
  }
  return pipeline;
}

kcore::SmartPtr<kestimg::Image> RenderViewToImage(View& view,
                                                  const PageSetup& page,
                                                  RenderMedium medium,
                                                  std::string* error) {
  std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    SetError(error, BadPage(page));
    return nullptr;
  }
  view.Draw(MakePipeline(page, medium), *context);
  kcore::SmartPtr<kestimg::Image> image = context->ToImage();
  if (!image) SetError(error, "out of memory");
  return image;
}

bool RenderViewToPng(View& view, const PageSetup& page, const std::string& path,
                     std::string* error) {
  if (path.empty()) {
    SetError(error, "no output file named");
    return false;
  }
  std::string reason;
  const kcore::SmartPtr<kestimg::Image> image =
      RenderViewToImage(view, page, RenderMedium::kScreen, &reason);
  if (!image) {
    SetError(error, path + ": " + reason);
    return false;
  }
  std::string bytes;
  if (!kestimg::EncodePng(*image->GetFrame(0),
                          kestcontext::Context2D::kPngCompressionLevel, &bytes,
                          &reason)) {
    SetError(error, path + ": " + reason);
    return false;
  }
  return WriteFileAtomically(path, bytes, error);
}

bool RenderViewToPdf(View& view, const PageSetup& page, const std::string& path,
                     std::string* error) {
  return RenderToVector(view, page, RenderMedium::kPaper, path, /*pdf=*/true,
                        error);
}

bool RenderViewToSvg(View& view, const PageSetup& page, RenderMedium medium,
                     const std::string& path, std::string* error) {
  return RenderToVector(view, page, medium, path, /*pdf=*/false, error);
}

}  // namespace kestk
