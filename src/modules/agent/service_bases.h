#pragma once
// The base addresses of the assistant's outside services. Each is fixed unless an environment
// variable names another (a gateway, or a stand-in in tests); the request paths are appended to it
// and its own path is kept.

#include <string>

namespace hx::agent {

// HALVORIX_MISTRAL_API_BASE when it is set and not empty, else "https://api.mistral.ai/v1".
// Requests append "/chat/completions".
std::string mistral_api_base();

// HALVORIX_ELEVENLABS_API_BASE when it is set and not empty, else "https://api.elevenlabs.io".
// Requests append "/v1/text-to-speech/" and a voice, or "/v1/voices".
std::string elevenlabs_api_base();

}  // namespace hx::agent
