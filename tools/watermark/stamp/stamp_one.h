#ifndef TOOLS_WATERMARK_STAMP_STAMP_ONE_H_
#define TOOLS_WATERMARK_STAMP_STAMP_ONE_H_

#include "tools/watermark/cli/options.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/stamp/pdf_stamper.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {

// How stamp and unstamp open PDF documents: the password of the options
// (read from --password-file when given; false with a one-line reason in
// `error` when it cannot be read) and the loader's document limits.
bool PdfOpeningOf(const Options& options, PdfOpening* opening,
                  std::string* error);

// Stamps the input of `job` with `definition` as `options` say, and writes
// the output of `job` as it is made. The output is opened first, so that
// one that cannot be written fails before any work. The viewer is opened
// for this one input and shut down before the call returns, so several
// calls may follow one another in a process, never run at once.
//
// A PDF input gets the definition's document page on its pages (those of
// --pages), drawn on paper at each page's shown size and --dpi, with
// {page} and {pages} filled in (pdf_stamper.h says how it is put on the
// pages, and what of the document is kept); a picture gets the image page
// with the picture as the view's content, on paper at the picture's size
// and stated resolution (else --dpi), as page 1 of 1. {filename} is the
// input's file name.
//
// Returns kExitOk, or the failure's status after one line on standard
// error naming the input; the output is then left as it was. Warnings go
// to standard error, one line each.
int StampOne(const StampJob& job, const Options& options,
             const PdfOpening& opening, const Definition& definition);

// Takes the stamps of ours off the PDF input of `job` (UnstampPdf) and
// writes the output of `job`. Returns as StampOne does; a picture fails.
int UnstampOne(const StampJob& job, const Options& options,
               const PdfOpening& opening);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_ONE_H_
