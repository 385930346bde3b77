#pragma once
// The assistant's records as the commands answer them and as the provider file fills them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/schema.h"

namespace hx::agent {

// A name, an address or a key a caller hands over to be kept.
using AgentText = ipc::Bounded<std::string, 4096>;
// A user's chat message: it is kept in the session and sent again with later turns.
using ChatText = ipc::Bounded<std::string, 65536>;

// The provider configuration: where the Ollama service is, its key, the three models and the
// time-out of every request made through the shared client.
struct OllamaConfig {
  AgentText base_url;  // without "/api"
  std::optional<AgentText> api_key;
  AgentText default_model;
  AgentText fast_model;
  AgentText deep_model;
  std::uint64_t timeout_secs = 300;
};
HX_RECORD(OllamaConfig, base_url, api_key, default_model, fast_model, deep_model, timeout_secs);

struct ChatMessage {
  std::string role;  // "system", "user", or the role the service gave a reply
  std::string content;
};
HX_RECORD(ChatMessage, role, content);

// Background about the machine that a session could carry; nothing fills it.
struct AgentContext {
  std::optional<std::uint8_t> security_score;
  std::vector<std::string> active_threats;
  std::vector<std::string> recent_scans;
  std::optional<std::string> system_info;
};
HX_RECORD(AgentContext, security_score, active_threats, recent_scans, system_info);

struct AgentSession {
  std::string id;
  std::string created_at;  // RFC 3339 in UTC with the offset written +00:00
  std::vector<ChatMessage> messages;
  std::string model;
  AgentContext context;
};
HX_RECORD(AgentSession, id, created_at, messages, model, context);

// A whole reply: what Ollama answers to a chat request that is not streamed, and what a chat
// completion gives its callers whichever service answered.
struct ChatResponse {
  std::string model;
  ChatMessage message;
  bool done = false;
  std::optional<std::int32_t> prompt_eval_count;
  std::optional<std::int32_t> eval_count;
};
HX_RECORD(ChatResponse, model, message, done, prompt_eval_count, eval_count);

// The payload of "agent-stream" and "agent-stream-done".
struct StreamChunk {
  std::string content;
  bool done = false;
  std::string model;
};
HX_RECORD(StreamChunk, content, done, model);

// One model the user may pick.
struct LocalModel {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::string> modified_at;  // the server's text, unchanged
  std::optional<std::string> digest;       // "mistral-api" or "cloud" for the built-in lists
};
HX_RECORD(LocalModel, name, size, modified_at, digest);

struct AgentStatus {
  bool connected = true;
  std::vector<LocalModel> available_models;
  std::string current_model;
  bool session_active = false;  // the session is not looked at
};
HX_RECORD(AgentStatus, connected, available_models, current_model, session_active);

struct LargestFile {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string file_type;
  std::optional<std::string> modified;  // whole seconds, +00:00; none before 1970
};
HX_RECORD(LargestFile, path, size_bytes, file_type, modified);

struct SuspiciousFile {
  std::string path;
  std::string reason;
  std::string severity;  // "low", "medium" or "high"
};
HX_RECORD(SuspiciousFile, path, reason, severity);

struct HealthIssue {
  std::string category;  // "Security", "Storage" or "Performance"
  std::string severity;
  std::string description;
  std::string recommendation;
};
HX_RECORD(HealthIssue, category, severity, description, recommendation);

// What a folder holds, as the analysis found it.
struct DiskAnalysis {
  std::string path;
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t total_size_bytes = 0;
  std::map<std::string, std::uint64_t> file_types;
  std::vector<LargestFile> largest_files;
  std::vector<SuspiciousFile> suspicious_files;
  std::vector<HealthIssue> health_issues;
  std::string summary;
};
HX_RECORD(DiskAnalysis, path, total_files, total_dirs, total_size_bytes, file_types, largest_files,
          suspicious_files, health_issues, summary);

// The rule-based forecast from a system description, recent events and network activity.
struct ThreatPrediction {
  std::string threat_level;  // "low", "medium" or "high"
  float confidence = 0;      // 0.25, 0.45, 0.65 or 0.85, written in its shortest form
  std::vector<std::string> predicted_threats;
  std::vector<std::string> risk_factors;
  std::vector<std::string> recommendations;
  std::string time_window;  // "days" or "immediate"
};
HX_RECORD(ThreatPrediction, threat_level, confidence, predicted_threats, risk_factors,
          recommendations, time_window);

// The fixed briefing of current threat trends.
struct SecurityIntelligence {
  std::vector<std::string> threat_indicators;
  std::vector<std::string> emerging_threats;
  std::vector<std::string> recommended_actions;
  std::vector<std::string> intelligence_sources;
  std::string last_updated;  // UTC "%Y-%m-%d %H:%M:%S"
};
HX_RECORD(SecurityIntelligence, threat_indicators, emerging_threats, recommended_actions,
          intelligence_sources, last_updated);

// One pattern that the correlation of process, connection and file-access lines reports.
struct ThreatPatternAnalysis {
  std::string pattern_type;  // "suspicious", "anomalous" or "normal"
  std::string description;
  std::string frequency;   // "active", "recent" or "consistent"
  std::string risk_level;  // "low", "medium", "high" or "critical"
  std::vector<std::string> observed_behaviors;
  std::string analysis;

  bool operator==(const ThreatPatternAnalysis&) const = default;
};
HX_RECORD(ThreatPatternAnalysis, pattern_type, description, frequency, risk_level,
          observed_behaviors, analysis);

struct ComprehensiveAnalysis {
  ThreatPrediction threat_prediction;
  std::vector<ThreatPatternAnalysis> behavioral_analysis;
  SecurityIntelligence security_intelligence;
  std::string overall_risk_assessment;
  std::vector<std::string> priority_actions;  // at most 5
};
HX_RECORD(ComprehensiveAnalysis, threat_prediction, behavioral_analysis, security_intelligence,
          overall_risk_assessment, priority_actions);

// The persona briefing: told by the model from the machine's figures at one moment.
struct Briefing {
  std::string briefing_id;  // "HB-" and the local "%H%M%S" of the call's start
  std::string timestamp;    // the local "%Y-%m-%d %H:%M:%S" of the call's start
  std::string narrative;
  std::string headline;
  std::string mood;               // the model's word, unchecked
  std::uint64_t facts_count = 0;  // the processes counted for the telemetry
};
HX_RECORD(Briefing, briefing_id, timestamp, narrative, headline, mood, facts_count);

// The payload of "pixtral-stream": one piece of the answer, or the empty final piece.
struct VisionStreamChunk {
  std::string content;
  bool done = false;
};
HX_RECORD(VisionStreamChunk, content, done);

// One thing the vision model saw, numbered and dated by the program.
struct DossierFinding {
  std::string id;         // "F-001", ... "F-1000"
  std::string timestamp;  // the analysis time less one minute per earlier finding, UTC
  std::string category;
  std::string title;
  std::string detail;
  std::string severity;  // as the model wrote it
  double confidence = 0.5;
};
HX_RECORD(DossierFinding, id, timestamp, category, title, detail, severity, confidence);

// A case file built from one image.
struct InvestigationDossier {
  std::string case_id;     // "HLX-%Y%m%d-%H%M%S", UTC
  std::string created_at;  // "%Y-%m-%d %H:%M:%S UTC"
  std::string classification;
  std::string subject;
  std::vector<DossierFinding> findings;
  std::string risk_assessment;
  std::string narrative;
  std::string analyst_notes;
};
HX_RECORD(InvestigationDossier, case_id, created_at, classification, subject, findings,
          risk_assessment, narrative, analyst_notes);

// The payload of "dossier-progress".
struct DossierProgress {
  std::string stage;
  std::string message;
};
HX_RECORD(DossierProgress, stage, message);

struct ThreatInfo {
  std::string name;
  std::string severity;
  std::string description;
  std::string remediation;
};
HX_RECORD(ThreatInfo, name, severity, description, remediation);

// The language model's reading of a security context, as it wrote it.
struct SecurityAnalysis {
  std::string summary;
  std::string risk_level;  // unchecked
  std::vector<std::string> recommendations;
  std::vector<ThreatInfo> threats_detected;
};
HX_RECORD(SecurityAnalysis, summary, risk_level, recommendations, threats_detected);

}  // namespace hx::agent
