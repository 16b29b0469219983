#ifndef KESTK_VIEWABLE_SOURCE_H_
#define KESTK_VIEWABLE_SOURCE_H_

#include "kcore/symbol.h"
#include "kestk/object.h"

namespace kestk {

// The file a 2D scene shows: where it came from and the name to show for
// it. Viewer thread only.
class ViewableSource : public Object {
 public:
  static const ClassType CLASS_TYPE;

  // A source read from `url` (a URL or a local path) shown as
  // `display_name`.
  ViewableSource(const kcore::Symbol& display_name, const kcore::Symbol& url);
  const ClassType& GetClassType() const override;

  // The name the viewer shows for the file, such as "bracket.pdf".
  const kcore::Symbol& GetDisplayName() const { return display_name_; }
  const kcore::Symbol& GetURL() const { return url_; }

 protected:
  ~ViewableSource() override;

 private:
  const kcore::Symbol display_name_;
  const kcore::Symbol url_;
};

}  // namespace kestk

#endif  // KESTK_VIEWABLE_SOURCE_H_
