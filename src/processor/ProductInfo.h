#pragma once

// The product's name and version as the framework reports them to the host.
namespace ProductInfo
{
constexpr const char* name = "Sorvane";
constexpr const char* version = "1.1.0";

// The licence, as the About sections state it.
constexpr const char* licence =
    "Sorvane is free software: you can redistribute it and/or modify it under the terms of the GNU General "
    "Public License, version 3, as published by the Free Software Foundation. It is distributed in the hope "
    "that it will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY "
    "or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License (the file LICENSE of the "
    "source) for more details.";

// The commit of the checkout the build was made from (its abbreviated id,
// followed by " (modified)" when tracked files differed from it), or "unknown"
// when the source is no git checkout. Written at every build
// (cmake/BuildCommit.cmake), so a rebuild after a new commit shows that one.
const char* commit() noexcept;
} // namespace ProductInfo
