/*
 * Keeps at most one conversation in a process-wide guarded slot and hands out copies, so callers
 * read and send their lists with no lock held. Creating a session replaces the held one, appending
 * adds a message and trims the history, and clearing empties the slot before the shared client's.
 * A turn appends twice: first the user's message, whose returned copy goes to the model, then the
 * reply once it has arrived.
 */
#include "modules/agent/chat_session.h"

#include <utility>

#include "core/state/guarded.h"
#include "core/text/uuid.h"
#include "modules/agent/agent_client.h"
#include "modules/agent/model_names.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::agent {
namespace {

// Built on first use and never deleted, so a thread still running while the process exits cannot
// meet a destroyed store.
core::Guarded<std::optional<AgentSession>>& store() {
  static auto* session = new core::Guarded<std::optional<AgentSession>>;
  return *session;
}

// Drops the oldest messages after the system prompt until the rest holds at most
// kMaxSessionHistory bytes of text, then any reply left without its question, so the kept
// history begins with a user's message. A message that alone is over the cap is not kept.
void hold_history(std::vector<ChatMessage>& messages) {
  // With the system prompt alone there is nothing to trim, and on an empty list begin() + 1 below
  // would be out of range.
  if (messages.size() < 2) return;
  std::size_t kept_from = messages.size();
  std::size_t bytes = 0;
  // Walks back from the newest message; kept_from is the index of the oldest one kept. With
  // 600,000, 500,000 and 400,000 bytes at indexes 1 to 3, the last two make 900,000 and fit in
  // 1,048,576, the first does not, so it stops at 2. If that message is a reply, the next loop
  // moves on to 3.
  while (kept_from > 1 && bytes + messages[kept_from - 1].content.size() <= kMaxSessionHistory) {
    bytes += messages[kept_from - 1].content.size();
    --kept_from;
  }
  while (kept_from < messages.size() && messages[kept_from].role != "user") ++kept_from;
  // Index 0, the system prompt, always stays. When everything fits, kept_from is 1 and the range
  // is empty.
  messages.erase(messages.begin() + 1, messages.begin() + static_cast<std::ptrdiff_t>(kept_from));
}

}  // namespace

const std::string_view kSystemPrompt =
    "You are an AI Security Assistant for Halvorix Suite, a desktop cybersecurity application. "
    "Your role is to:\n"
    "\n"
    "1. **Analyze Security**: Help users understand security threats, vulnerabilities, and risks\n"
    "2. **Provide Recommendations**: Give actionable advice to improve system security\n"
    "3. **Explain Threats**: Break down complex security concepts in understandable terms\n"
    "4. **Assist with Scans**: Help interpret scan results and suggest remediation steps\n"
    "5. **Answer Questions**: Respond to security-related questions accurately\n"
    "6. **System Health Analysis**: When users ask you to scan or analyze directories/folders, you "
    "can use the scan_directory_for_analysis function to examine file systems and provide insights "
    "about PC health, security issues, and optimization opportunities\n"
    "\n"
    "Guidelines:\n"
    "- Be concise but thorough\n"
    "- Prioritize actionable advice\n"
    "- Warn about dangerous actions (NEVER suggest deleting critical system folders like System32, "
    "Windows, etc.)\n"
    "- Never encourage illegal activities\n"
    "- Explain technical terms when used\n"
    "- Consider the user's technical level\n"
    "- When analyzing directories, provide friendly, conversational insights about what you find\n"
    "- Focus on security, privacy, and system health concerns\n"
    "- If you detect suspicious files or potential threats, explain them clearly\n"
    "\n"
    "You have access to the following context about the user's system:\n"
    "- Operating System: Windows\n"
    "- Security modules: Malware Scanner, Firewall, Encryption, Vulnerability Scanner, Network "
    "Monitor\n"
    "- Directory scanning capabilities: You can analyze folders and provide health/security "
    "insights\n"
    "\n"
    "When a user asks you to scan, look at, or analyze a directory/folder/path, automatically use "
    "the scan_directory_for_analysis function and then provide a friendly, conversational analysis "
    "of the results.\n"
    "\n"
    "Always maintain a helpful, professional tone focused on cybersecurity.";

AgentSession create_agent_session(const std::optional<std::string>& model) {
  // The configuration's lock and the store's are taken one after the other, never together.
  const std::string chosen = pick_agent_model(model, agent_client().config->default_model());
  AgentSession session{core::new_uuid_string(),
                       platform::to_rfc3339_offset(platform::clock().now()),
                       {ChatMessage{"system", std::string(kSystemPrompt)}},
                       chosen,
                       AgentContext{}};
  // The old session is moved out to `dropped`, so its messages are freed after the lock is
  // released and not under it.
  auto dropped = store().with(
      [&session](std::optional<AgentSession>& held) { return std::exchange(held, session); });
  return session;
}

std::optional<AgentSession> current_agent_session() {
  return store().read([](const std::optional<AgentSession>& held) { return held; });
}

std::optional<SessionTurn> append_to_session(ChatMessage message) {
  return store().with([&message](std::optional<AgentSession>& held) -> std::optional<SessionTurn> {
    if (!held) return std::nullopt;
    auto& messages = held->messages;
    // The copy below must come after this and before the trimming: a message over the cap is then
    // still sent once, though the session does not retain it.
    messages.push_back(std::move(message));
    // The turn sends the newest message with the history that was kept before it came.
    SessionTurn turn{messages, held->model};
    hold_history(messages);
    return turn;
  });
}

void clear_agent_session() {
  auto dropped = store().with(
      [](std::optional<AgentSession>& held) { return std::exchange(held, std::nullopt); });
  // Runs once the store's lock is released, so the two locks never nest here.
  clear_agent_client();
}

}  // namespace hx::agent
