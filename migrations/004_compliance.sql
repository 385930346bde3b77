CREATE TABLE IF NOT EXISTS compliance_records (
    seq INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    id TEXT NOT NULL,
    body TEXT NOT NULL,
    UNIQUE (kind, id)
);

CREATE TABLE IF NOT EXISTS compliance_state (
    singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
    gdpr_score TEXT NOT NULL,
    hipaa_score TEXT NOT NULL,
    created_at TEXT NOT NULL
);
