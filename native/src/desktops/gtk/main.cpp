#include "app/run_app.h"
#include "desktops/gtk/gtk_shell.h"

namespace kelvor {

// The program's entry point: the start-up with the GTK shell, for the process's arguments.
int bin_main(int argc, char** argv)
{
    return run_app(create_gtk_shell, std::vector<std::string>(argv, argv + argc));
}

}

int main(int argc, char** argv)
{
    return kelvor::bin_main(argc, argv);
}
