namespace corvel::pdf {}
