// The object model library; its classes arrive with the viewer kernel.
namespace dom {
int LibraryVersion() { return 1; }
}  // namespace dom
