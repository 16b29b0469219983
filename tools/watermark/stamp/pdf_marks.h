#ifndef TOOLS_WATERMARK_STAMP_PDF_MARKS_H_
#define TOOLS_WATERMARK_STAMP_PDF_MARKS_H_

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>

namespace wmtool {

// How the objects that stamps add to a document are told from the
// document's own. Each object we add carries our key: a form XObject in its
// page-piece dictionary (/PieceInfo << /Libwatermark << /LastModified ...
// /Private /Stamp >> >>, PDF's place for a program's own data), a content
// stream or an annotation as a key of its dictionary (/Libwatermark
// /Content, /Annotation). What a stamp draws is one marked-content
// sequence, a pagination artifact of subtype watermark, which readers and
// assistive technology skip as text of the page.

// Our key, as a name.
extern const char kOurKey[];

// The page-piece dictionary of a form we add.
QPDFObjectHandle OurPieceInfo();

// The start and the end of what a stamp draws on a page.
extern const char kArtifactBegin[];
extern const char kArtifactEnd[];

// Marks the dictionary of `object` (a stream or an annotation) as ours,
// with `role` (a name: "/Content", "/Annotation").
void MarkAsOurs(QPDFObjectHandle object, const char* role);

// Whether `object` (a stream or dictionary) carries our key, directly or
// in its page-piece dictionary.
bool IsOurs(QPDFObjectHandle object);

// Takes the stamps of ours off `page`: our content streams from its
// /Contents, our forms from its XObject resources and our annotations from
// its /Annots. Returns whether it took anything off.
bool RemoveOurMarks(QPDFPageObjectHelper& page);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_MARKS_H_
