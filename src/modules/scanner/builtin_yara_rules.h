#pragma once
// The eight built-in YARA rules, as one source text. Its layout is part of what the program
// promises (tests/fixtures/yara/builtin_rules.yar holds the same text), so it is written out
// whole rather than built.
//
// `$bind` takes part in the condition of Reverse_Shell_Indicators only through "($bind and
// false)": the library refuses a rule with a string that no condition names, and would then
// refuse the whole text; this way it is still searched and reported, yet decides nothing.

#include <string_view>

namespace hx::scanner {

inline constexpr std::string_view builtin_yara_source = R"yara(
rule PE_Executable {
    meta:
        author = "Halvorix"
        description = "Detects PE (Windows executable) files"
        severity = "info"
    strings:
        $mz = "MZ"
    condition:
        $mz at 0
}

rule Suspicious_Shellcode {
    meta:
        author = "Halvorix"
        description = "Detects common shellcode patterns"
        severity = "critical"
    strings:
        $api_call1 = { 64 A1 30 00 00 00 }
        $api_call2 = { 64 8B 0D 30 00 00 00 }
        $ws2_32 = "ws2_32" nocase
        $wininet = "WinINet" nocase
        $urlmon = "URLDownloadToFile" nocase
    condition:
        ($api_call1 or $api_call2) or (2 of ($ws2_32, $wininet, $urlmon))
}

rule Suspicious_PowerShell_Invocation {
    meta:
        author = "Halvorix"
        description = "Detects obfuscated or suspicious PowerShell execution"
        severity = "high"
    strings:
        $ps1 = "powershell" nocase
        $ps2 = "-EncodedCommand" nocase
        $ps3 = "-ExecutionPolicy Bypass" nocase
        $ps4 = "Invoke-Expression" nocase
        $ps5 = "IEX" nocase
        $ps6 = "FromBase64String" nocase
        $ps7 = "New-Object System.Net.WebClient" nocase
        $ps8 = "DownloadString" nocase
        $ps9 = "-WindowStyle Hidden" nocase
    condition:
        $ps1 and (2 of ($ps2, $ps3, $ps4, $ps5, $ps6, $ps7, $ps8, $ps9))
}

rule Credential_Harvesting_Tool {
    meta:
        author = "Halvorix"
        description = "Detects known credential harvesting tools"
        severity = "critical"
    strings:
        $mimikatz1 = "mimikatz" nocase
        $mimikatz2 = "sekurlsa::logonpasswords" nocase
        $lazagne = "lazagne" nocase
        $procdump = "procdump" nocase
        $lsass = "lsass.exe" nocase
        $sam_dump = "SAM" wide
    condition:
        any of ($mimikatz*, $lazagne) or ($procdump and $lsass) or ($sam_dump and $lsass)
}

rule Reverse_Shell_Indicators {
    meta:
        author = "Halvorix"
        description = "Detects reverse shell payloads and indicators"
        severity = "critical"
    strings:
        $nc1 = "nc.exe" nocase
        $nc2 = "ncat" nocase
        $bind = "/bin/sh" nocase
        $sock = "socket" nocase
        $connect = "connect" nocase
        $meterpreter = "meterpreter" nocase
        $cobalt = "cobaltstrike" nocase
        $beacon = "beacon.dll" nocase
    condition:
        $meterpreter or $cobalt or $beacon or ($nc1 and $sock) or ($nc2 and $connect) or ($bind and false)
}

rule Ransomware_Indicators {
    meta:
        author = "Halvorix"
        description = "Detects ransomware behavioral strings"
        severity = "critical"
    strings:
        $ransom1 = "Your files have been encrypted" nocase
        $ransom2 = "bitcoin" nocase
        $ransom3 = "decrypt" nocase
        $ransom4 = ".onion" nocase
        $ransom5 = "HOW_TO_RECOVER" nocase
        $ransom6 = "DECRYPT_INSTRUCTIONS" nocase
        $crypto1 = "CryptEncrypt" nocase
        $crypto2 = "CryptGenKey" nocase
    condition:
        2 of ($ransom*) or (1 of ($ransom*) and 1 of ($crypto*))
}

rule Packed_Or_Encrypted_Binary {
    meta:
        author = "Halvorix"
        description = "Detects UPX-packed or heavily obfuscated binaries"
        severity = "medium"
    strings:
        $upx0 = "UPX0"
        $upx1 = "UPX1"
        $upx2 = "UPX!"
        $aspack = ".aspack"
        $themida = "Themida"
    condition:
        ($upx0 and $upx1) or $upx2 or $aspack or $themida
}

rule Suspicious_Script_Content {
    meta:
        author = "Halvorix"
        description = "Detects suspicious script content in non-script files"
        severity = "high"
    strings:
        $vbs1 = "CreateObject" nocase
        $vbs2 = "WScript.Shell" nocase
        $vbs3 = "Scripting.FileSystemObject" nocase
        $js1 = "eval(" nocase
        $js2 = "ActiveXObject" nocase
        $bat1 = "reg add" nocase
        $bat2 = "schtasks /create" nocase
    condition:
        2 of them
}
)yara";

// How many rules the text holds.
inline constexpr int kBuiltinYaraRuleCount = 8;

}  // namespace hx::scanner
