// Program entry: everything happens in SDL_main.
#include "shell/init.h"

int main(int argc, char** argv) {
    return SDL_main(argc, argv);
}
