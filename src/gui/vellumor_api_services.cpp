// The page's online services: the update check, the self-update and Google sign-in.
#include "gui/vellumor_api.h"

namespace vellumor::gui {

std::optional<Record> VellumorAPI::check_for_updates() { return std::nullopt; }

void VellumorAPI::open_download_url(const std::string&) {}

void VellumorAPI::download_and_install_update() {}

void VellumorAPI::start_google_signin() {}

void VellumorAPI::add_service_methods(Methods&) {}

}  // namespace vellumor::gui
