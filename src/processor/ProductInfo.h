#pragma once

// The product's name and version as the framework reports them to the host.
namespace ProductInfo
{
constexpr const char* name = "Sorvane";
constexpr const char* version = "1.1.0";
} // namespace ProductInfo
