#include <exception>

#include "config/generated_source.h"
#include "core/panic.h"
#include "core/thread.h"
#include "lib/app.h"

int main(int argc, char** argv) {
  pm::init_main_thread();
  pm::install_terminate_handler();
  try {
    return pm::lib::run(argc, argv, pm::config::generated_source());
  } catch (...) {
    // The hook has run; a panic that leaves the main thread ends the process.
    pm::absorb_as_panic(std::current_exception());
    return pm::PANIC_EXIT_STATUS;
  }
}
