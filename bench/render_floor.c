/* The floor for `watermark render` of bench/data/render.ini: the least a
 * program must do to draw the same picture with cairo and Pango and write
 * the same file. It draws what the definition describes, as the platform
 * draws it (the text engine's font options, the same glyph path for large
 * text, the same image pattern), and writes the page as the platform's
 * writers do: PNG through libpng at zlib level 1 with the Sub filter, 8-bit
 * RGBA (or RGB with --rgb), encoded in memory; PDF through cairo into
 * memory; either written to a file beside OUT, synced and renamed over it.
 * Its page is zero-filled memory of its own mapping, advised to use huge
 * pages, as the platform's page is (ordinary pages would cost a fault per
 * 4 KiB on the first fill). It does none of the rest: no definition to
 * read, no model, no loader, no second page buffer (rows are converted one
 * at a time).
 *
 * The picture (keep in step with bench/data/render.ini): "CONFIDENTIAL" in
 * Arial, bold, 120 pt, grey 128, turned 30 degrees, centred on the page;
 * the logo drawn into 256 x 256 pixels in the top right corner.
 *
 * Usage: render_floor --size WxH --dpi N --logo PNG [--rgb] -o OUT.png|.pdf
 */

#define _GNU_SOURCE /* mkostemp */

#include <cairo-pdf.h>
#include <cairo.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define TEXT "CONFIDENTIAL"
#define FONT_FAMILY "Arial"
#define FONT_POINTS 120.0
#define TEXT_GREY (128.0f / 255.0f)
#define TEXT_DEGREES 30.0
#define LOGO_SIDE 256.0
/* The platform fills glyphs larger than this as paths on raster pages. */
#define LARGE_GLYPH_PIXELS 256.0
#define PNG_LEVEL 1

struct Buffer {
  unsigned char* data;
  size_t size;
  size_t capacity;
};

static void Die(const char* what, const char* detail) {
  fprintf(stderr, "render_floor: %s%s%s\n", what, detail ? ": " : "",
          detail ? detail : "");
  exit(1);
}

static void Append(struct Buffer* b, const unsigned char* data, size_t n) {
  if (b->size + n > b->capacity) {
    size_t capacity = b->capacity ? b->capacity : 1 << 16;
    while (capacity < b->size + n) capacity *= 2;
    b->data = realloc(b->data, capacity);
    if (b->data == NULL) Die("out of memory", NULL);
    b->capacity = capacity;
  }
  memcpy(b->data + b->size, data, n);
  b->size += n;
}

static cairo_status_t AppendFromCairo(void* closure, const unsigned char* data,
                                      unsigned int n) {
  Append(closure, data, n);
  return CAIRO_STATUS_SUCCESS;
}

static void AppendFromPng(png_structp png, png_bytep data, png_size_t n) {
  Append(png_get_io_ptr(png), data, n);
}

static void FlushNothing(png_structp png) { (void)png; }

/* Writes the bytes to a new file beside `path`, syncs it and renames it over
 * `path`, as the platform writes every output. */
static void WriteFileAtomically(const char* path, const struct Buffer* b) {
  char* temp = malloc(strlen(path) + 8);
  if (temp == NULL) Die("out of memory", NULL);
  sprintf(temp, "%s.XXXXXX", path);
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) Die(path, strerror(errno));
  size_t done = 0;
  while (done < b->size) {
    const ssize_t n = write(fd, b->data + done, b->size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die(path, strerror(errno));
    done += (size_t)n;
  }
  if (fsync(fd) != 0 || close(fd) != 0) Die(path, strerror(errno));
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp, 0666 & ~mask);
  if (rename(temp, path) != 0) Die(path, strerror(errno));
  free(temp);
}

/* The text engine's context: unhinted metrics and outlines, grey
 * antialiasing, glyph positions not rounded. */
static PangoContext* MakeTextContext(void) {
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  g_object_unref(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

static void DrawText(cairo_t* cr, double width, double height, double dpi,
                     int raster) {
  const double px = FONT_POINTS * dpi / 72.0;
  PangoContext* context = MakeTextContext();
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FONT_FAMILY);
  pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, (int)(px * PANGO_SCALE));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, TEXT, -1);

  /* Centred: the middle of the logical extent on the middle of the page. */
  PangoRectangle logical;
  pango_layout_get_extents(layout, NULL, &logical);
  const double anchor_x = (logical.x + 0.5 * logical.width) / PANGO_SCALE;
  const double anchor_y = (logical.y + 0.5 * logical.height) / PANGO_SCALE;
  const float angle = (float)(TEXT_DEGREES * G_PI / 180.0);

  cairo_save(cr);
  cairo_translate(cr, width / 2, height / 2);
  cairo_rotate(cr, -(double)angle);
  cairo_translate(cr, -anchor_x, -anchor_y);
  cairo_set_source_rgba(cr, TEXT_GREY, TEXT_GREY, TEXT_GREY, 1.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_move_to(cr, 0, 0);
  if (raster && px > LARGE_GLYPH_PIXELS) {
    cairo_new_path(cr);
    pango_cairo_layout_path(cr, layout);
    cairo_fill(cr);
  } else {
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
  g_object_unref(layout);
  g_object_unref(context);
}

static void DrawLogo(cairo_t* cr, double width, const char* path) {
  cairo_surface_t* logo = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(logo) != CAIRO_STATUS_SUCCESS)
    Die(path, cairo_status_to_string(cairo_surface_status(logo)));
  const double x0 = width - LOGO_SIDE;
  const double sx = LOGO_SIDE / cairo_image_surface_get_width(logo);
  const double sy = LOGO_SIDE / cairo_image_surface_get_height(logo);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(logo);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 1.0 / sx, 1.0 / sy);
  cairo_matrix_translate(&m, -x0, 0.0);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_save(cr);
  cairo_rectangle(cr, x0, 0.0, LOGO_SIDE, LOGO_SIDE);
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(logo);
}

static void DrawPage(cairo_t* cr, double width, double height, double dpi,
                     int raster, const char* logo) {
  cairo_save(cr);
  cairo_set_operator(cr, raster ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
  DrawText(cr, width, height, dpi, raster);
  DrawLogo(cr, width, logo);
}

/* Encodes the page row by row: cairo's premultiplied native-endian ARGB
 * words to straight R, G, B (, A) bytes. */
static void EncodePng(cairo_surface_t* surface, int rgb, struct Buffer* out) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int channels = rgb ? 3 : 4;
  unsigned char* row = malloc((size_t)width * channels);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (row == NULL || info == NULL) Die("cannot set up the PNG encoder", NULL);
  if (setjmp(png_jmpbuf(png))) Die("cannot encode the PNG", NULL);
  png_set_write_fn(png, out, AppendFromPng, FlushNothing);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, PNG_LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = (const uint32_t*)(data + (size_t)y * stride);
    unsigned char* o = row;
    for (int x = 0; x < width; ++x, o += channels) {
      const uint32_t p = in[x];
      const uint32_t a = p >> 24;
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a != 255) {
        if (a == 0) {
          r = g = b = 0;
        } else {
          r = (r * 255 + a / 2) / a;
          g = (g * 255 + a / 2) / a;
          b = (b * 255 + a / 2) / a;
        }
      }
      o[0] = (unsigned char)r;
      o[1] = (unsigned char)g;
      o[2] = (unsigned char)b;
      if (!rgb) o[3] = (unsigned char)a;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(row);
}

static int EndsWith(const char* s, const char* end) {
  const size_t n = strlen(s), m = strlen(end);
  return n >= m && strcmp(s + n - m, end) == 0;
}

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  double dpi = 0;
  const char* logo = NULL;
  const char* out = NULL;
  int rgb = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--rgb") == 0) {
      rgb = 1;
    } else if (v != NULL && strcmp(a, "--size") == 0) {
      if (sscanf(v, "%ux%u", &width, &height) != 2) Die("bad --size", v);
      ++i;
    } else if (v != NULL && strcmp(a, "--dpi") == 0) {
      dpi = atof(v);
      ++i;
    } else if (v != NULL && strcmp(a, "--logo") == 0) {
      logo = v;
      ++i;
    } else if (v != NULL && strcmp(a, "-o") == 0) {
      out = v;
      ++i;
    } else {
      Die("usage: render_floor --size WxH --dpi N --logo PNG [--rgb] -o OUT",
          NULL);
    }
  }
  if (width == 0 || height == 0 || !(dpi > 0) || logo == NULL || out == NULL)
    Die("usage: render_floor --size WxH --dpi N --logo PNG [--rgb] -o OUT",
        NULL);

  struct Buffer bytes = {NULL, 0, 0};
  if (EndsWith(out, ".png")) {
    const size_t huge_page = (size_t)2 << 20;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32,
                                                     (int)width);
    const size_t size =
        ((size_t)stride * height + huge_page - 1) / huge_page * huge_page;
    void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) Die("cannot map the page", NULL);
    madvise(pixels, size, MADV_HUGEPAGE);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels, CAIRO_FORMAT_ARGB32, (int)width, (int)height, stride);
    cairo_t* cr = cairo_create(surface);
    DrawPage(cr, width, height, dpi, 1, logo);
    cairo_destroy(cr);
    EncodePng(surface, rgb, &bytes);
    cairo_surface_destroy(surface);
    munmap(pixels, size);
  } else if (EndsWith(out, ".pdf")) {
    const double scale = 72.0 / dpi;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        AppendFromCairo, &bytes, width * scale, height * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale); /* drawing in pixels, the page in points */
    DrawPage(cr, width, height, dpi, 0, logo);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
      Die("cannot make the PDF",
          cairo_status_to_string(cairo_surface_status(surface)));
    cairo_surface_destroy(surface);
  } else {
    Die("the output must end in .png or .pdf", out);
  }
  WriteFileAtomically(out, &bytes);
  free(bytes.data);
  return 0;
}
