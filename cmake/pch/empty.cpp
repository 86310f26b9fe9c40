// Carries the precompiled header of its target (cmake/Pch.cmake).
