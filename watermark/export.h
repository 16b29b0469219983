#ifndef WATERMARK_EXPORT_H_
#define WATERMARK_EXPORT_H_

// The component is built with hidden visibility; WM_EXPORT marks the classes
// and functions that the plug-in offers to the viewer.
#define WM_EXPORT __attribute__((visibility("default")))

#endif  // WATERMARK_EXPORT_H_
