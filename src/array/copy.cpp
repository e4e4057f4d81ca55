#include "array/copy.h"
#include "platform/console.h"

// Not built yet.
int create_copy_command(int, char**) {
    qz_printf("not implemented yet\n");
    return 0;
}
