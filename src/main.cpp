// Program entry: start-up, then the main flow.
#include <SDL_main.h>

#include "shell/init.h"
#include "shell/main_flow.h"

int SDL_main(int argc, char* argv[]) {
    int status = 0;
    if (!StartUp(argc, argv, &status))
        return status;
    return RunMainFlow();
}

int main(int argc, char** argv) {
    return SDL_main(argc, argv);
}
