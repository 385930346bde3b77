#pragma once
// A stand-in feature module for the layering checks.
