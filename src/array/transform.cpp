#include "array/transform.h"
#include "platform/console.h"

// Not built yet.
int transform_command(int, char**) {
    qz_printf("not implemented yet\n");
    return 0;
}
