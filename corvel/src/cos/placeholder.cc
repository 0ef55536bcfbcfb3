namespace corvel::cos {}
