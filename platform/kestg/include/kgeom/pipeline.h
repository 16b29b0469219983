#ifndef KGEOM_PIPELINE_H_
#define KGEOM_PIPELINE_H_

namespace kgeom {

// The drawing pipeline of one draw: what the viewer tells its markups about
// the surface they are drawn on. A plain value; every field is set by the
// viewer before a draw and read by the markups during it.
//
// On screen the page is the window; when printing it is the printable area
// of the paper, whose top-left corner lies at the print offset from the
// paper's top-left corner. All sizes and offsets are device pixels at the
// resolution.
class Pipeline {
 public:
  // A screen pipeline of no size at 96 dpi.
  Pipeline() = default;

  // The window size in pixels.
  void SetWindowSize(unsigned width, unsigned height) {
    window_width_ = width;
    window_height_ = height;
  }
  void GetWindowSize(unsigned& width, unsigned& height) const {
    width = window_width_;
    height = window_height_;
  }
  unsigned GetWindowWidth() const { return window_width_; }
  unsigned GetWindowHeight() const { return window_height_; }

  // Dots per inch of the device drawn on.
  void SetResolution(float dpi) { resolution_ = dpi; }
  float GetResolution() const { return resolution_; }

  // True while the pipeline draws for paper.
  void SetPrinting(bool printing) { printing_ = printing; }
  bool IsPrinting() const { return printing_; }

  // The printable area of the paper in pixels; used while printing.
  void SetPrintSize(unsigned width, unsigned height) {
    print_width_ = width;
    print_height_ = height;
  }
  void GetPrintSize(unsigned& width, unsigned& height) const {
    width = print_width_;
    height = print_height_;
  }

  // The offset in pixels of the printable area from the paper's top-left
  // corner; used while printing.
  void SetPrintOffset(unsigned x, unsigned y) {
    print_offset_x_ = x;
    print_offset_y_ = y;
  }
  void GetPrintOffset(unsigned& x, unsigned& y) const {
    x = print_offset_x_;
    y = print_offset_y_;
  }

  // The page drawn on: the print size while printing, else the window size.
  void GetPageSize(unsigned& width, unsigned& height) const {
    if (printing_) {
      GetPrintSize(width, height);
    } else {
      GetWindowSize(width, height);
    }
  }

 private:
  unsigned window_width_ = 0;
  unsigned window_height_ = 0;
  float resolution_ = 96.0f;
  bool printing_ = false;
  unsigned print_width_ = 0;
  unsigned print_height_ = 0;
  unsigned print_offset_x_ = 0;
  unsigned print_offset_y_ = 0;
};

}  // namespace kgeom

#endif  // KGEOM_PIPELINE_H_
