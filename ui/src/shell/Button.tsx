import clsx from 'clsx';
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'outlined' | 'text' | 'ghost' | 'neutral';
export type ButtonSize = 'small' | 'medium' | 'large' | 'icon-lg' | 'icon-md' | 'icon-sm';
export type ButtonRadius = 'full' | 'medium' | 'none';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  danger?: boolean;
  loading?: boolean;
  variant?: ButtonVariant;
  size?: ButtonSize;
  borderRadius?: ButtonRadius;
  endIcon?: ReactNode;
}

const BASE =
  'group/custom-button flex flex-shrink-0 items-center justify-center gap-2 whitespace-nowrap font-bold capitalize transition duration-300 ease-in-out';

const VARIANTS: Record<ButtonVariant, { plain: string; danger: string | null }> = {
  primary: {
    plain: 'bg-primary text-white hover:bg-primary-800 dark:hover:bg-primary-400',
    danger: 'bg-red-700 text-white hover:bg-red-800 dark:bg-red-500 dark:hover:bg-red-600',
  },
  secondary: {
    plain: 'border border-primary bg-primary-50 text-primary hover:bg-primary-100',
    danger: 'border border-red-600 bg-red-50 text-red-600 hover:bg-red-100',
  },
  outlined: {
    plain: 'border border-primary text-primary hover:bg-primary-50',
    danger: 'border border-red-600 text-red-600 hover:bg-red-50',
  },
  text: { plain: 'text-primary hover:underline', danger: 'text-red-600 hover:underline' },
  ghost: { plain: 'bg-primary-50 text-primary hover:bg-primary-100', danger: 'bg-red-50 text-red-600 hover:bg-red-100' },
  neutral: { plain: 'bg-neutral-200 hover:bg-neutral-300', danger: null },
};

function sizeClasses(size: ButtonSize, variant: ButtonVariant): string {
  // Bordered variants lose a pixel of padding to their border, so all sizes match.
  const bordered = variant === 'outlined' || variant === 'secondary';
  switch (size) {
    case 'small':
      return bordered ? 'px-[15px] py-[7px] text-xs' : 'px-4 py-2 text-xs';
    case 'medium':
      return bordered ? 'px-[19px] py-[11px] text-sm' : 'px-5 py-3 text-sm';
    case 'large':
      return 'px-6 py-4 text-base';
    case 'icon-lg':
      return 'size-12 text-base';
    case 'icon-md':
      return 'size-10 text-base';
    case 'icon-sm':
      return 'size-8 text-base';
  }
}

const RADII: Record<ButtonRadius, string> = { full: 'rounded-full', medium: 'rounded-md', none: 'rounded-none' };

/** The shared button. Loading shows a spinner but leaves the button usable. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  {
    children,
    className,
    disabled,
    danger,
    type = 'button',
    loading,
    variant = 'primary',
    size = 'medium',
    borderRadius = 'medium',
    endIcon,
    ...rest
  },
  ref,
) {
  const classes = clsx(
    BASE,
    disabled && 'cursor-not-allowed opacity-50',
    VARIANTS[variant].plain,
    danger && VARIANTS[variant].danger,
    sizeClasses(size, variant),
    RADII[borderRadius],
    className,
  );
  return (
    <button ref={ref} type={type} disabled={disabled} className={classes} {...rest}>
      {loading && (
        <span
          className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent"
          aria-hidden="true"
        />
      )}
      {children}
      {endIcon && (
        <span className="transform transition-transform duration-300 ease-in-out group-hover/custom-button:translate-x-1">
          {endIcon}
        </span>
      )}
    </button>
  );
});
Button.displayName = 'Button';
