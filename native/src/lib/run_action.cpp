#include "lib/run_action.h"

namespace kelvor {

// FIXME: The desktop actions (opener, shortcut keys, typed text, media keys) are not written yet; until
// they are, every action fails with a sentence that says so instead of pretending to have run.
Result<void> run_action(Shell&, const Run& run)
{
    return fail("`" + run.kind + "` actions are not available yet");
}

}
