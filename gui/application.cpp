// The parts of the class library that are the same on every front end.
#include "gui/forms.h"
#include "meter/app_text.h"

void DispatchEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Application->HandleException(error);
  }
}

void TApplication::HandleException(const std::exception& error) {
  ShowErrorBox(mainForm_.get(), title_, meter::ExceptionBoxText(error.what()));
}

void TApplication::Terminate() {
  extraForms_.clear();
  mainForm_.reset();
}
