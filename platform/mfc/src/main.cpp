// The program entry of a dialog-layer program: runs its application object.
#include <mfc/app.h>

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
