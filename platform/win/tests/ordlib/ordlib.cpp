// Exports of the module test library. OrdHidden has default visibility but is not in the export
// list, so only the generated version script keeps it out of the dynamic symbol table.
#define ORD_EXPORT extern "C" __attribute__((visibility("default")))

ORD_EXPORT int OrdAdd(int a, int b) { return a + b; }
ORD_EXPORT int OrdTwice(int a) { return 2 * a; }
ORD_EXPORT const char* OrdName() { return "ordlib"; }
ORD_EXPORT int OrdNoOrdinal() { return 7; }
ORD_EXPORT int OrdHidden() { return 42; }
