#include "follow/follow.h"
#include "platform/console.h"

// Not built yet.
int follow_command(int, char**) {
    qz_printf("not implemented yet\n");
    return 0;
}
