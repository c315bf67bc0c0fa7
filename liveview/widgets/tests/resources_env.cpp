// The program's resources, the common controls and the skin pictures for every test of this folder.
#include "tests/support/app_skin.h"
