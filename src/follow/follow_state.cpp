/*
 * Defines the single follow state and restores its start-up defaults.
 */
#include "follow/follow_state.h"

#include <cstring>

FollowState g_follow;

void reset_follow_state(FollowState* state) {
    memset(state, 0, sizeof *state);
    state->delay = kDefaultDelaySeconds;
    state->console = 1;
}
