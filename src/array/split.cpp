#include "array/split.h"
#include "platform/console.h"

// Not built yet.
int split_command(int, char**) {
    qz_printf("not implemented yet\n");
    return 0;
}
