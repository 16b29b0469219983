#ifndef WATERMARK_EXPORT_H_
#define WATERMARK_EXPORT_H_

// The component is built with hidden visibility; WM_EXPORT marks the classes
// and functions that the plug-in offers to the viewer.
#define WM_EXPORT __attribute__((visibility("default")))
// WM_INTERNAL keeps a member of an exported class out of the plug-in's
// exports: a helper of the component's own, not part of its interface.
#define WM_INTERNAL __attribute__((visibility("hidden")))

#endif  // WATERMARK_EXPORT_H_
