// The viewer kernel; its classes arrive with the world and the views.
namespace kestk {
int LibraryVersion() { return 1; }
}  // namespace kestk
