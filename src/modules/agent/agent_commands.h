#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::agent {

// store_/has_/delete_ ollama, mistral and elevenlabs _api_key, get_ai_provider,
// start_agent_session, get_agent_session, clear_agent_session, scan_directory_for_analysis,
// chat_with_agent, chat_with_agent_stream, get_agent_models, get_agent_status, configure_agent,
// reset_agent_client, analyze_threat_prediction, get_security_intelligence,
// analyze_behavioral_patterns_ai, perform_comprehensive_ai_analysis,
// generate_halvo_briefing, text_to_speech, narrate_dossier,
// get_elevenlabs_voices
void register_agent_commands(ipc::Registry& registry);

}  // namespace hx::agent
